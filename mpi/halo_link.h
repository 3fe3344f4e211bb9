// The solver's slab link over MPI: each step the boundary planes go to the
// neighbouring processes of the group without waiting, and the halo planes
// come from them, while the solver updates the slab's inside.
#pragma once

#include "mpi_session.h"

#include "tarvo.h"

#include <vector>

namespace aurivo::mpi {

class HaloLink {
public:
    // The slab of `group`'s process n lies between those of n - 1 and n + 1.
    explicit HaloLink(const Team& group) : group_(group) {}
    HaloLink(const HaloLink&) = delete;
    HaloLink& operator=(const HaloLink&) = delete;
    ~HaloLink();

    // The link for VordaSetSlabLink; valid while this object lives.
    [[nodiscard]] TarvoSlabLink Link();

private:
    static int32_t TARVO_CALL Post(void* user, const float* first, const float* last,
                                   float* halo_before, float* halo_after, int64_t count);
    static int32_t TARVO_CALL Wait(void* user);
    static int32_t TARVO_CALL Agree(void* user, int32_t stop);
    static int32_t TARVO_CALL Sum(void* user, double* values, int32_t count);

    const Team& group_;
    // Open until the next wait: four per post (a slab may post each level).
    std::vector<MPI_Request> requests_;
};

} // namespace aurivo::mpi
