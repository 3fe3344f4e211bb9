#include "result_transfer.h"

#include "project_types.h"

#include <algorithm>
#include <string>

namespace aurivo::mpi {
namespace {

constexpr uint64_t kPieceValues = uint64_t{1} << 26; // 256 MiB of floats

struct ResultHeader {
    uint64_t planIndex;
    uint64_t counts[3];
    float frequency;
    float impedanceMagnitude;
    float impedancePhase;
    float unused;
};

void PostPieces(const std::vector<float>& values, int target, MPI_Comm comm,
                std::vector<MPI_Request>& requests) {
    for (uint64_t first = 0; first < values.size(); first += kPieceValues) {
        const uint64_t n = std::min<uint64_t>(kPieceValues, values.size() - first);
        MPI_Request r = MPI_REQUEST_NULL;
        MPI_Isend(values.data() + first, static_cast<int>(n), MPI_FLOAT, target, kTagField, comm,
                  &r);
        requests.push_back(r);
    }
}

void Check(int code, int source) {
    if (code == MPI_SUCCESS) return;
    std::string text = "the connection to process ";
    text += std::to_string(source);
    text += " failed (it may have ended)";
    throw LostProcess(text);
}

void ReceivePieces(std::vector<float>& values, int source, MPI_Comm comm) {
    for (uint64_t first = 0; first < values.size(); first += kPieceValues) {
        const uint64_t n = std::min<uint64_t>(kPieceValues, values.size() - first);
        Check(MPI_Recv(values.data() + first, static_cast<int>(n), MPI_FLOAT, source, kTagField,
                       comm, MPI_STATUS_IGNORE),
              source);
    }
}

} // namespace

Outbox::~Outbox() {
    // Requests still open at the end of a failed run are let go: the job
    // is ending, and waiting could hang on a receiver that is gone.
    for (Pending& p : pending_)
        for (MPI_Request& r : p.requests)
            if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
}

void Outbox::PostResult(ResultMessage message, int target) {
    Pending& p = pending_.emplace_back();
    p.result = std::move(message);
    const ResultHeader header{
        p.result.planIndex,
        {p.result.pressure.size(), p.result.spl.size(), p.result.phase.size()},
        p.result.frequency,
        p.result.impedanceMagnitude,
        p.result.impedancePhase,
        0.0f};
    p.bytes.resize(sizeof header);
    std::copy_n(reinterpret_cast<const char*>(&header), sizeof header, p.bytes.data());
    MPI_Request r = MPI_REQUEST_NULL;
    MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, target, kTagResult, comm_,
              &r);
    p.requests.push_back(r);
    PostPieces(p.result.pressure, target, comm_, p.requests);
    PostPieces(p.result.spl, target, comm_, p.requests);
    PostPieces(p.result.phase, target, comm_, p.requests);
}

void Outbox::PostText(int tag, const std::vector<char>& text, int target) {
    Pending& p = pending_.emplace_back();
    p.bytes = text;
    MPI_Request r = MPI_REQUEST_NULL;
    MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, target, tag, comm_, &r);
    p.requests.push_back(r);
}

bool Outbox::Progress() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        int done = 0;
        MPI_Testall(static_cast<int>(it->requests.size()), it->requests.data(), &done,
                    MPI_STATUSES_IGNORE);
        it = done != 0 ? pending_.erase(it) : std::next(it);
    }
    return pending_.empty();
}

void Outbox::WaitAll() {
    for (Pending& p : pending_)
        MPI_Waitall(static_cast<int>(p.requests.size()), p.requests.data(), MPI_STATUSES_IGNORE);
    pending_.clear();
}

ResultMessage ReceiveResult(MPI_Comm comm, int source, uint64_t pressureCount, uint64_t halfCount) {
    ResultHeader header{};
    MPI_Recv(&header, static_cast<int>(sizeof header), MPI_BYTE, source, kTagResult, comm,
             MPI_STATUS_IGNORE);
    ResultMessage m;
    m.planIndex = header.planIndex;
    m.frequency = header.frequency;
    m.impedanceMagnitude = header.impedanceMagnitude;
    m.impedancePhase = header.impedancePhase;
    const bool fits = header.counts[0] == pressureCount && header.counts[1] == halfCount &&
                      header.counts[2] == halfCount;
    // The fields are taken off the line even when they do not fit, in
    // pieces no larger than ours, so nothing is left to confuse what follows.
    std::vector<float> sink;
    for (int n = 0; n < 3; ++n) {
        std::vector<float>& to = !fits ? sink : (n == 0 ? m.pressure : (n == 1 ? m.spl : m.phase));
        if (!fits) {
            for (uint64_t left = header.counts[n]; left > 0;) {
                const uint64_t piece = std::min(left, kPieceValues);
                sink.resize(piece);
                Check(MPI_Recv(sink.data(), static_cast<int>(piece), MPI_FLOAT, source, kTagField,
                               comm, MPI_STATUS_IGNORE),
                      source);
                left -= piece;
            }
            continue;
        }
        to.resize(header.counts[n]);
        ReceivePieces(to, source, comm);
    }
    if (!fits) {
        std::string text = "process ";
        text += std::to_string(source);
        text += " sent a result for another grid";
        throw Error(text);
    }
    return m;
}

std::vector<char> ReceiveText(MPI_Comm comm, int source, int tag) {
    MPI_Status status;
    Check(MPI_Probe(source, tag, comm, &status), source);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<char> text(static_cast<std::size_t>(std::max(count, 0)));
    Check(MPI_Recv(text.data(), count, MPI_BYTE, source, tag, comm, MPI_STATUS_IGNORE), source);
    return text;
}

} // namespace aurivo::mpi
