/*
 * Serves the solver's slab link over MPI through four static callbacks that find the HaloLink
 * through the user pointer. Post starts non-blocking exchanges of boundary planes with ranks n - 1
 * and n + 1. Wait completes every request posted since the last wait. Agree and Sum are reductions
 * over the whole group.
 */
#include "halo_link.h"

#include <climits>

namespace aurivo::mpi {
namespace {
// Planes travelling up (to the next slab) and down (to the one before).
constexpr int kTagPlaneUp = 21;
// Rank n sends its first plane down with kTagPlaneDown, and rank n - 1 receives it as halo_after
// under the same tag, so each tag pairs sends with receives by direction.
constexpr int kTagPlaneDown = 22;
} // namespace

HaloLink::~HaloLink() {
    // Requests still open at destruction are released without waiting for them.
    for (MPI_Request& r : requests_)
        if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
}

TarvoSlabLink HaloLink::Link() {
    return TarvoSlabLink{this, &Post, &Wait, &Agree, &Sum};
}

int32_t TARVO_CALL HaloLink::Post(void* user, const float* first, const float* last,
                                  float* halo_before, float* halo_after, int64_t count) {
    auto* self = static_cast<HaloLink*>(user);
    // MPI counts are int, so a larger plane is refused with 1 before anything is posted.
    if (count < 0 || count > INT_MAX) return 1;
    const int n = static_cast<int>(count);
    const MPI_Comm comm = self->group_.Comm();
    const int rank = self->group_.Rank();
    const std::size_t at = self->requests_.size();
    // Four slots start as MPI_REQUEST_NULL; a side without a neighbour, given as a null pointer,
    // leaves its slot null, and MPI_Waitall skips it.
    self->requests_.resize(at + 4, MPI_REQUEST_NULL);
    MPI_Request* r = self->requests_.data() + at;
    int code = MPI_SUCCESS;
    // Receives first, so that the planes land in place rather than in buffers.
    if (halo_before != nullptr && code == MPI_SUCCESS)
        code = MPI_Irecv(halo_before, n, MPI_FLOAT, rank - 1, kTagPlaneUp, comm, &r[0]);
    if (halo_after != nullptr && code == MPI_SUCCESS)
        code = MPI_Irecv(halo_after, n, MPI_FLOAT, rank + 1, kTagPlaneDown, comm, &r[1]);
    if (first != nullptr && code == MPI_SUCCESS)
        code = MPI_Isend(first, n, MPI_FLOAT, rank - 1, kTagPlaneDown, comm, &r[2]);
    if (last != nullptr && code == MPI_SUCCESS)
        code = MPI_Isend(last, n, MPI_FLOAT, rank + 1, kTagPlaneUp, comm, &r[3]);
    // The first failing call skips the rest; requests it already posted stay in the list for Wait.
    return code == MPI_SUCCESS ? 0 : 1;
}

int32_t TARVO_CALL HaloLink::Wait(void* user) {
    auto* self = static_cast<HaloLink*>(user);
    const int code = MPI_Waitall(static_cast<int>(self->requests_.size()), self->requests_.data(),
                                 MPI_STATUSES_IGNORE);
    self->requests_.clear();
    return code == MPI_SUCCESS ? 0 : 1;
}

int32_t TARVO_CALL HaloLink::Agree(void* user, int32_t stop) {
    auto* self = static_cast<HaloLink*>(user);
    // Any nonzero stop counts as 1, so MAX over the group is 1 when any process asks to stop; -1
    // reports an MPI failure.
    int mine = stop != 0 ? 1 : 0;
    int any = 0;
    if (MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, self->group_.Comm()) != MPI_SUCCESS)
        return -1;
    return any;
}

int32_t TARVO_CALL HaloLink::Sum(void* user, double* values, int32_t count) {
    auto* self = static_cast<HaloLink*>(user);
    // Adds count doubles element by element across the group in place, so every process ends with
    // the same totals.
    return MPI_Allreduce(MPI_IN_PLACE, values, count, MPI_DOUBLE, MPI_SUM, self->group_.Comm()) ==
                   MPI_SUCCESS
               ? 0
               : 1;
}

} // namespace aurivo::mpi
