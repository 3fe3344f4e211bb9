/*
 * Moves one frequency's result between processes as a fixed byte header (tag kTagResult) followed
 * by its fields in pieces (tag kTagField), in the order pressure, spl, phase, then the packed file
 * bytes if any. Outbox posts these sends without waiting and keeps each message, with its header
 * bytes, in a list node until MPI_Testall or MPI_Waitall finishes all its requests. ReceiveResult
 * reads the header, checks the counts against the receiver's grid, and then takes every piece in
 * the same order, either keeping it or dropping it. Receive failures become LostProcess.
 */
#include "result_transfer.h"

#include "project_types.h"

#include <algorithm>
#include <string>

namespace aurivo::mpi {
namespace {

// Pieces of 2^26 values keep each message's count well under the int limit; a field of 100,000,000
// floats goes as 67,108,864 then 32,891,136.
constexpr uint64_t kPieceValues = uint64_t{1} << 26; // 256 MiB of floats

// Sent as raw bytes of sizeof ResultHeader, so sender and receiver must build it with the same
// layout.
struct ResultHeader {
    uint64_t planIndex;
    uint64_t counts[3];
    float frequency;
    float impedanceMagnitude;
    float impedancePhase;
    float settleChange;
    uint64_t packedBytes; // 0: no result file follows
    uint32_t packedCheck;
    uint32_t packedCompression;
};

template <class T> MPI_Datatype TypeOf();
template <> MPI_Datatype TypeOf<float>() {
    return MPI_FLOAT;
}
template <> MPI_Datatype TypeOf<unsigned char>() {
    return MPI_UNSIGNED_CHAR;
}

template <class T>
void PostPieces(const std::vector<T>& values, int target, MPI_Comm comm,
                std::vector<MPI_Request>& requests) {
    // Pieces to one target share tag and communicator, so MPI's non-overtaking order delivers them
    // in offset order, matching ReceivePieces.
    for (uint64_t first = 0; first < values.size(); first += kPieceValues) {
        const uint64_t n = std::min<uint64_t>(kPieceValues, values.size() - first);
        MPI_Request r = MPI_REQUEST_NULL;
        MPI_Isend(values.data() + first, static_cast<int>(n), TypeOf<T>(), target, kTagField, comm,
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

// `values` must already hold the expected count; pieces are cut at the same boundaries the sender
// used.
template <class T> void ReceivePieces(std::vector<T>& values, int source, MPI_Comm comm) {
    for (uint64_t first = 0; first < values.size(); first += kPieceValues) {
        const uint64_t n = std::min<uint64_t>(kPieceValues, values.size() - first);
        Check(MPI_Recv(values.data() + first, static_cast<int>(n), TypeOf<T>(), source, kTagField,
                       comm, MPI_STATUS_IGNORE),
              source);
    }
}

// Takes `count` values off the line, in pieces no larger than ours.
template <class T> void DropPieces(uint64_t count, int source, MPI_Comm comm) {
    // The sink is reused piece by piece, so dropping a huge field never holds more than one piece
    // in memory.
    std::vector<T> sink;
    for (uint64_t left = count; left > 0;) {
        const uint64_t piece = std::min(left, kPieceValues);
        sink.resize(piece);
        Check(MPI_Recv(sink.data(), static_cast<int>(piece), TypeOf<T>(), source, kTagField, comm,
                       MPI_STATUS_IGNORE),
              source);
        left -= piece;
    }
}

// The most a result file of `halfCount` cells a field can take: its content
// (header and three fields) and what deflate adds to incompressible data.
uint64_t PackedBound(uint64_t halfCount) {
    // Twelve bytes a half-grid cell are three 4-byte floats. For halfCount 1,000,000 the bound is
    // content plus about 12,000 plus 4096.
    const uint64_t content = kResultHeaderSize + 12 * halfCount;
    return content + content / 1000 + 4096;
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
    // List nodes never move, so the buffers handed to MPI_Isend stay at their addresses while
    // later messages are added.
    Pending& p = pending_.emplace_back();
    p.result = std::move(message);
    const ResultHeader header{
        p.result.planIndex,
        {p.result.pressure.size(), p.result.spl.size(), p.result.phase.size()},
        p.result.frequency,
        p.result.impedanceMagnitude,
        p.result.impedancePhase,
        p.result.settleChange,
        p.result.packed ? p.result.packed->bytes.size() : 0,
        p.result.packed ? p.result.packed->check : 0,
        p.result.packed ? p.result.packed->compression : 0u};
    // The header is copied into the node because the local `header` ends with this call, before
    // the send completes.
    p.bytes.resize(sizeof header);
    std::copy_n(reinterpret_cast<const char*>(&header), sizeof header, p.bytes.data());
    MPI_Request r = MPI_REQUEST_NULL;
    MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, target, kTagResult, comm_,
              &r);
    p.requests.push_back(r);
    PostPieces(p.result.pressure, target, comm_, p.requests);
    PostPieces(p.result.spl, target, comm_, p.requests);
    PostPieces(p.result.phase, target, comm_, p.requests);
    if (p.result.packed) PostPieces(p.result.packed->bytes, target, comm_, p.requests);
}

void Outbox::PostText(int tag, const std::vector<char>& text, int target) {
    Pending& p = pending_.emplace_back();
    // Copied for the same reason: the caller's vector may be gone before the send finishes.
    p.bytes = text;
    MPI_Request r = MPI_REQUEST_NULL;
    MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, target, tag, comm_, &r);
    p.requests.push_back(r);
}

bool Outbox::Progress() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        int done = 0;
        // A node is erased only once every one of its requests, header and all pieces, has
        // completed.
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
    m.settleChange = header.settleChange;
    // With a 10×10×10 grid, the receiver expects pressureCount 1000 and halfCount 125 (5×5×5). A
    // sender using any other grid fails this check.
    const bool fits = header.counts[0] == pressureCount && header.counts[1] == halfCount &&
                      header.counts[2] == halfCount && header.packedBytes <= PackedBound(halfCount);
    // The fields are taken off the line even when they do not fit, so
    // nothing is left to confuse what follows.
    for (int n = 0; n < 3; ++n) {
        if (!fits) {
            DropPieces<float>(header.counts[n], source, comm);
            continue;
        }
        std::vector<float>& to = n == 0 ? m.pressure : (n == 1 ? m.spl : m.phase);
        to.resize(header.counts[n]);
        ReceivePieces(to, source, comm);
    }
    // A packed file is received only when the header announces bytes; zero means none follows.
    if (header.packedBytes > 0 && !fits) {
        DropPieces<unsigned char>(header.packedBytes, source, comm);
    } else if (header.packedBytes > 0) {
        PackedResultFile& packed = m.packed.emplace();
        packed.bytes.resize(header.packedBytes);
        ReceivePieces(packed.bytes, source, comm);
        packed.check = header.packedCheck;
        // Only the low byte of the transmitted value is kept.
        packed.compression = static_cast<uint8_t>(header.packedCompression);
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
    // Probing first gives the message's size, so the buffer can be made to fit before the receive.
    Check(MPI_Probe(source, tag, comm, &status), source);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    // A zero-length message yields an empty vector; the clamp keeps a negative count from reaching
    // the size.
    std::vector<char> text(static_cast<std::size_t>(std::max(count, 0)));
    Check(MPI_Recv(text.data(), count, MPI_BYTE, source, tag, comm, MPI_STATUS_IGNORE), source);
    return text;
}

} // namespace aurivo::mpi
