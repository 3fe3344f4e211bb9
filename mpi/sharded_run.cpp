#include "sharded_run.h"

#include "run_digest.h"

#include "cost_deal.h"
#include "result_transfer.h"
#include "tarvo_class.h"
#include "tarvo_project.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include <mpi.h>

namespace aurivo::mpi {
namespace {

constexpr int kPumpMilliseconds = 2;

// The pieces a plan is dealt in: single frequencies, or in broadband whole
// simulations (passes), each with its cost in simulated time.
struct Pieces {
    std::vector<std::vector<std::size_t>> members; // plan indexes of each piece
    std::vector<double> costs;
    std::size_t broadbandPass = 0;
};

Pieces CutPlan(const TTarvoProject& p, const std::vector<float>& plan, uint64_t memory) {
    Pieces pieces;
    if (!p.Broadband) {
        for (std::size_t i = 0; i < plan.size(); ++i) {
            pieces.members.push_back({i});
            pieces.costs.push_back(1.0); // every frequency simulates the job's time window
        }
        return pieces;
    }
    pieces.broadbandPass = BroadbandPassSize(p.Xsize, p.Ysize, p.Zsize, plan.size(), memory);
    for (std::size_t first = 0; first < plan.size(); first += pieces.broadbandPass) {
        const std::size_t end = std::min(plan.size(), first + pieces.broadbandPass);
        std::vector<std::size_t> members;
        for (std::size_t i = first; i < end; ++i) members.push_back(i);
        const auto [low, high] = std::minmax_element(plan.begin() + std::ptrdiff_t(first),
                                                     plan.begin() + std::ptrdiff_t(end));
        // As the run estimate has it: the pulse, then a few periods of the
        // lowest frequency to decay, within the solver's cap.
        const double lowest = double(*low);
        pieces.costs.push_back(
            std::min(8.0 * 0.483 / double(*high) + 3.0 / lowest, std::max(0.5, 30.0 / lowest)));
        pieces.members.push_back(std::move(members));
    }
    return pieces;
}

// What every process must agree on before dividing the plan.
struct PlanSignature {
    uint64_t planSize = 0;
    int32_t grid[3] = {};
    int32_t broadband = 0;
    double planSum = 0;
    uint64_t inputs = 0; // RunInputsDigest: driver, job, faces, enclosure
    bool operator==(const PlanSignature& o) const {
        return planSize == o.planSize && grid[0] == o.grid[0] && grid[1] == o.grid[1] &&
               grid[2] == o.grid[2] && broadband == o.broadband && planSum == o.planSum &&
               inputs == o.inputs;
    }
};

bool AnyProcess(const Team& team, bool value) {
    int mine = value ? 1 : 0;
    int any = 0;
    MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, team.Comm());
    return any != 0;
}

// Memory each process may count on: the least of any machine's share.
uint64_t MemoryPerProcess(const Team& session) {
    const uint64_t available = AvailableMemoryBytes();
    uint64_t mine = available == 0
                        ? std::numeric_limits<uint64_t>::max()
                        : available / uint64_t(std::max(session.RanksOnThisMachine(), 1));
    uint64_t least = 0;
    MPI_Allreduce(&mine, &least, 1, MPI_UINT64_T, MPI_MIN, session.Comm());
    return least == std::numeric_limits<uint64_t>::max() ? 0 : least;
}

std::vector<char> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The first process: runs its share and takes in the others' results.
class Gatherer {
public:
    Gatherer(const Team& session, TTarvoProject& p, const std::vector<float>& plan,
             const ShardHooks& hooks, std::deque<std::size_t> queue)
        : session_(session), p_(p), plan_(plan), hooks_(hooks), queue_(std::move(queue)),
          have_(plan.size(), 0), impedance_(plan.size()), done_(std::size_t(session.Size()), 0),
          lost_(std::size_t(session.Size()), 0) {
        done_[0] = 1;
    }

    // Own result number `index` of the plan.
    void Own(std::size_t index, float magnitude, float phase) { Mark(index, magnitude, phase); }

    // Takes in what has arrived, then saves what is new.
    void Poll() {
        // A save lets events run: a poll may come while one is under way.
        if (polling_) return;
        polling_ = true;
        for (;;) {
            int waiting = 0;
            MPI_Status status;
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, session_.Comm(), &waiting, &status);
            if (waiting == 0) break;
            Take(status.MPI_SOURCE, status.MPI_TAG);
        }
        if (unsaved_ && hooks_.checkpoint) {
            unsaved_ = false;
            if (!hooks_.checkpoint()) Fail();
        }
        polling_ = false;
    }

    // The next piece to hand out, none once all are out or the run stops.
    std::optional<std::size_t> NextPiece() {
        if (stopping_ || queue_.empty()) return std::nullopt;
        const std::size_t piece = queue_.front();
        queue_.pop_front();
        return piece;
    }

    // Asks every process still at work to stop after its current step.
    void StopAll() {
        if (stopping_) return;
        stopping_ = true;
        for (int32_t r = 1; r < session_.Size(); ++r)
            if (done_[std::size_t(r)] == 0)
                MPI_Send(nullptr, 0, MPI_BYTE, r, kTagStop, session_.Comm());
    }

    void Fail() {
        failed_ = true;
        StopAll();
    }

    [[nodiscard]] bool AllDone() const {
        return std::all_of(done_.begin(), done_.end(), [](char d) { return d != 0; });
    }
    [[nodiscard]] bool Failed() const { return failed_; }
    [[nodiscard]] bool Stopping() const { return stopping_; }
    [[nodiscard]] std::size_t Count() const { return count_; }

    // The end of the run for every other process, with the verdict.
    void Release() {
        DoneReport verdict;
        verdict.computed = static_cast<int32_t>(count_);
        verdict.failed = failed_ ? 1 : 0;
        verdict.stopped = count_ < plan_.size() ? 1 : 0;
        for (int32_t r = 1; r < session_.Size(); ++r)
            if (lost_[std::size_t(r)] == 0)
                MPI_Send(&verdict, int(sizeof verdict), MPI_BYTE, r, kTagDone, session_.Comm());
    }

private:
    void Take(int source, int tag) {
        switch (tag) {
        case kTagResult: {
            const uint64_t cells = uint64_t(p_.Xsize) * uint64_t(p_.Ysize) * uint64_t(p_.Zsize);
            const uint64_t half =
                uint64_t(p_.Xsize / 2) * uint64_t(p_.Ysize / 2) * uint64_t(p_.Zsize / 2);
            try {
                ResultMessage m = ReceiveResult(session_.Comm(), source, cells, half);
                if (m.planIndex >= plan_.size() || have_[m.planIndex] != 0)
                    throw Error("a process sent a result outside its share");
                p_.AddResult(m.pressure.data(), m.spl.data(), m.phase.data(), m.frequency,
                             m.impedanceMagnitude, m.impedancePhase, std::move(m.packed),
                             m.settleChange);
                Mark(std::size_t(m.planIndex), m.impedanceMagnitude, m.impedancePhase);
            } catch (const std::exception& e) {
                if (hooks_.processFailed)
                    hooks_.processFailed(source, QString::fromStdString(e.what()));
                Fail();
            }
            break;
        }
        case kTagNext: {
            MPI_Recv(nullptr, 0, MPI_BYTE, source, kTagNext, session_.Comm(), MPI_STATUS_IGNORE);
            const std::optional<std::size_t> piece = NextPiece();
            const int32_t answer = piece ? static_cast<int32_t>(*piece) : -1;
            MPI_Send(&answer, 1, MPI_INT32_T, source, kTagPiece, session_.Comm());
            break;
        }
        case kTagError: {
            try {
                const std::vector<char> text = ReceiveText(session_.Comm(), source, kTagError);
                if (hooks_.processFailed)
                    hooks_.processFailed(source, QString::fromUtf8(text.data(), int(text.size())));
                Fail();
            } catch (const LostProcess& e) {
                Lost(source, e.what());
            }
            break;
        }
        case kTagDone: {
            DoneReport report;
            if (MPI_Recv(&report, int(sizeof report), MPI_BYTE, source, kTagDone, session_.Comm(),
                         MPI_STATUS_IGNORE) != MPI_SUCCESS)
                report.failed = 1;
            done_[std::size_t(source)] = 1;
            if (report.failed != 0) {
                Fail();
            } else if (report.stopped != 0 && !stopping_) {
                // Stopped on its own (a signal to that process alone): its
                // share will not be done, so the job ends here too.
                if (hooks_.processFailed)
                    hooks_.processFailed(source,
                                         QStringLiteral("stopped before its share was done"));
                StopAll();
            }
            break;
        }
        default: { // nothing else is sent to the first process: drop it
            try {
                std::vector<char> dropped = ReceiveText(session_.Comm(), source, tag);
            } catch (const LostProcess& e) {
                Lost(source, e.what());
            }
            break;
        }
        }
    }

    // A process that cannot be heard any more is over: its frequencies under
    // way are lost, the run stops.
    void Lost(int source, const std::string& why) {
        if (hooks_.processFailed) hooks_.processFailed(source, QString::fromStdString(why));
        done_[std::size_t(source)] = 1;
        lost_[std::size_t(source)] = 1;
        Fail();
    }

    void Mark(std::size_t index, float magnitude, float phase) {
        if (index >= have_.size() || have_[index] != 0) return;
        have_[index] = 1;
        impedance_[index] = {magnitude, phase};
        ++count_;
        unsaved_ = true;
        while (next_ < have_.size() && have_[next_] != 0) {
            if (hooks_.computed)
                hooks_.computed(next_, plan_[next_], impedance_[next_].first,
                                impedance_[next_].second);
            ++next_;
        }
        if (hooks_.gathered) hooks_.gathered(count_);
    }

    const Team& session_;
    TTarvoProject& p_;
    const std::vector<float>& plan_;
    const ShardHooks& hooks_;
    std::deque<std::size_t> queue_; // pieces not handed out yet
    std::vector<char> have_;
    std::vector<std::pair<float, float>> impedance_;
    std::vector<char> done_;
    std::vector<char> lost_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    bool unsaved_ = false;
    bool polling_ = false;
};

// This process's share: on its own solver, or on the group's divided grid.
PlanRunOutcome RunShare(TTarvoProject& p, TTarvoClass& c, bool trace, const ShardHooks& hooks,
                        const PlanRunHooks& h, const PlanShare& share) {
    return hooks.runShare ? hooks.runShare(h, share) : RunProjectPlan(p, c, trace, h, share);
}

bool StopArrived(MPI_Comm comm) {
    int waiting = 0;
    MPI_Iprobe(0, kTagStop, comm, &waiting, MPI_STATUS_IGNORE);
    if (waiting == 0) return false;
    MPI_Recv(nullptr, 0, MPI_BYTE, 0, kTagStop, comm, MPI_STATUS_IGNORE);
    return true;
}

// What one process runs: the pieces it starts with and, when pieces are
// handed out as processes become free, how it comes by more.
struct Assignment {
    PlanShare share;
    std::deque<std::size_t> indexes; // plan indexes of the results to come, in order
    bool handedOut = false;
};

// Asks the first process for another piece and waits for its answer, moving
// meanwhile what is still going out; none when every piece is out or the run
// is stopping.
std::optional<std::size_t> AskForPiece(MPI_Comm comm, Outbox& out, bool& stopAsked,
                                       const std::function<bool()>& interrupted) {
    if (stopAsked || MPI_Send(nullptr, 0, MPI_BYTE, 0, kTagNext, comm) != MPI_SUCCESS)
        return std::nullopt;
    for (;;) {
        out.Progress();
        MPI_Status status;
        int waiting = 0;
        if (MPI_Iprobe(0, MPI_ANY_TAG, comm, &waiting, &status) != MPI_SUCCESS) return std::nullopt;
        if (waiting == 0) {
            if (interrupted && interrupted()) {
                stopAsked = true;
                return std::nullopt;
            }
            // The answer takes a few milliseconds: short naps keep the
            // wait off a core the first process needs to give it.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        if (status.MPI_TAG == kTagStop) {
            StopArrived(comm);
            stopAsked = true; // its answer, none, is dropped later
            return std::nullopt;
        }
        int32_t piece = -1;
        if (status.MPI_TAG != kTagPiece ||
            MPI_Recv(&piece, 1, MPI_INT32_T, 0, kTagPiece, comm, MPI_STATUS_IGNORE) != MPI_SUCCESS)
            return std::nullopt;
        if (piece < 0) return std::nullopt;
        return static_cast<std::size_t>(piece);
    }
}

// Another process: runs its share and sends each result to the first.
ShardOutcome RunWorker(MPI_Comm comm, TTarvoProject& p, TTarvoClass& c, bool trace,
                       const ShardHooks& hooks, Assignment mine, const Pieces& pieces,
                       const std::vector<float>& plan) {
    ShardOutcome outcome;
    Outbox out(comm);
    bool stopAsked = false;
    std::deque<std::size_t>& indexes = mine.indexes;
    const bool hasWork = !indexes.empty();
    if (mine.handedOut)
        mine.share.next = [&](float& f) {
            const std::optional<std::size_t> piece =
                AskForPiece(comm, out, stopAsked, hooks.interrupted);
            if (!piece) return false;
            indexes.push_back(pieces.members[*piece].front());
            f = plan[indexes.back()];
            return true;
        };
    // The first process would compress every process's results beside its
    // own share; each compresses its own instead (unless the project keeps
    // no result files). Not while taking a result over: the solver waits
    // for that, so results are compressed and sent from the pump, while it
    // computes the next.
    const bool packs = NormaliseDataMode(p.DataMode) != kDataModeNone;
    std::deque<ResultMessage> unsent;
    const auto sendWaiting = [&] {
        while (!unsent.empty()) {
            ResultMessage m = std::move(unsent.front());
            unsent.pop_front();
            if (packs) {
                try {
                    m.packed = p.PackResult(m.pressure.data(), m.spl.data(), m.phase.data(),
                                            m.frequency, m.impedanceMagnitude, m.impedancePhase);
                } catch (const std::exception&) {
                    // The first process compresses this one itself.
                }
            }
            out.PostResult(std::move(m), 0);
            out.Progress();
        }
    };
    PlanRunHooks h = hooks.local;
    h.computed = [&](float f, float magnitude, float phase) {
        if (indexes.empty()) return; // cannot be: one index a frequency begun
        ResultMessage m;
        m.planIndex = indexes.front();
        indexes.pop_front();
        m.frequency = f;
        m.impedanceMagnitude = magnitude;
        m.impedancePhase = phase;
        m.settleChange = hooks.settleChange ? hooks.settleChange() : c.SettleChange;
        if (hooks.fields) {
            hooks.fields(m.pressure, m.spl, m.phase);
        } else {
            m.pressure = c.Pressure;
            m.spl = c.SPL;
            m.phase = c.Phase;
        }
        unsent.push_back(std::move(m));
    };
    h.error = [&](const QString& text) {
        if (hooks.local.error) hooks.local.error(text);
        out.PostText(kTagError, TextBytes(text.toStdString()), 0);
    };
    h.stopRequested = [&] {
        out.Progress();
        stopAsked = stopAsked || StopArrived(comm);
        return stopAsked || (hooks.interrupted && hooks.interrupted());
    };
    // Only the first process keeps results: here each leaves as it comes.
    p.DataMode = 0;
    // Large messages move in pieces, each only when the sender calls MPI:
    // without frequent calls a result would trickle out at the pace of the
    // stop checks, and the first process wait for it.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        sendWaiting();
        out.Progress();
    });
    pump.start(kPumpMilliseconds);
    DoneReport report;
    if (hasWork) {
        try {
            outcome.local = RunShare(p, c, trace, hooks, h, mine.share);
        } catch (const std::exception& e) {
            if (hooks.local.error) hooks.local.error(QString::fromStdString(e.what()));
            out.PostText(kTagError, TextBytes(e.what()), 0);
            outcome.local.failed = true;
        }
    }
    pump.stop();
    sendWaiting();
    out.WaitAll();
    report.computed = outcome.local.computed;
    report.failed = outcome.local.failed ? 1 : 0;
    // A stop that came while asking for more ended the share early too.
    report.stopped = outcome.local.stopped || stopAsked ? 1 : 0;
    MPI_Send(&report, int(sizeof report), MPI_BYTE, 0, kTagDone, comm);
    // Wait for the verdict; a stop sent before our report is dropped.
    for (;;) {
        // Asked, not waited for: a blocking wait spins on a core that
        // another process of this machine may need.
        MPI_Status status;
        int waiting = 0;
        if (MPI_Iprobe(0, MPI_ANY_TAG, comm, &waiting, &status) != MPI_SUCCESS) {
            outcome.failed = true;
            break;
        }
        if (waiting == 0) {
            Pause();
            continue;
        }
        if (status.MPI_TAG == kTagStop) {
            StopArrived(comm);
            continue;
        }
        if (status.MPI_TAG == kTagPiece) { // the answer to an ask a stop cut short
            int32_t dropped = -1;
            MPI_Recv(&dropped, 1, MPI_INT32_T, 0, kTagPiece, comm, MPI_STATUS_IGNORE);
            continue;
        }
        DoneReport verdict;
        MPI_Recv(&verdict, int(sizeof verdict), MPI_BYTE, 0, kTagDone, comm, MPI_STATUS_IGNORE);
        outcome.computed = verdict.computed;
        outcome.failed = verdict.failed != 0;
        outcome.stopped = verdict.stopped != 0;
        break;
    }
    return outcome;
}

ShardOutcome RunFirst(const Team& session, TTarvoProject& p, TTarvoClass& c, bool trace,
                      const ShardHooks& hooks, const std::vector<float>& plan, Assignment mine,
                      const Pieces& pieces, std::deque<std::size_t> queue) {
    ShardOutcome outcome;
    Gatherer gatherer(session, p, plan, hooks, std::move(queue));
    std::deque<std::size_t>& indexes = mine.indexes;
    const bool hasWork = !indexes.empty();
    if (mine.handedOut)
        mine.share.next = [&](float& f) {
            const std::optional<std::size_t> piece = gatherer.NextPiece();
            if (!piece) return false;
            indexes.push_back(pieces.members[*piece].front());
            f = plan[indexes.back()];
            return true;
        };
    PlanRunHooks h = hooks.local;
    h.computed = [&](float, float magnitude, float phase) {
        if (indexes.empty()) return; // cannot be: one index a frequency begun
        gatherer.Own(indexes.front(), magnitude, phase);
        indexes.pop_front();
    };
    const auto interrupted = [&] { return hooks.interrupted && hooks.interrupted(); };
    h.stopRequested = [&] {
        gatherer.Poll();
        if (interrupted()) gatherer.StopAll();
        return gatherer.Stopping();
    };
    // Results are taken in as they come, not at the pace of the stop checks.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&gatherer] { gatherer.Poll(); });
    pump.start(kPumpMilliseconds);
    std::exception_ptr refused;
    try {
        if (!hasWork) { // an empty share would be the whole plan
            if (!mine.share.keepResults) p.ClearResults();
        } else {
            outcome.local = RunShare(p, c, trace, hooks, h, mine.share);
        }
    } catch (...) {
        refused = std::current_exception();
        gatherer.StopAll();
    }
    pump.stop();
    if (outcome.local.failed) gatherer.Fail();
    QElapsedTimer clock;
    clock.start();
    while (!gatherer.AllDone()) {
        gatherer.Poll();
        if (interrupted()) gatherer.StopAll();
        Pause();
    }
    gatherer.Release();
    if (refused) std::rethrow_exception(refused);
    outcome.computed = int(gatherer.Count());
    outcome.failed = gatherer.Failed();
    outcome.stopped = gatherer.Count() < plan.size();
    outcome.seconds = outcome.local.seconds + double(clock.elapsed()) / 1000.0;
    return outcome;
}

} // namespace

ShardOutcome RunShardedPlan(const Team& session, TTarvoProject& p, TTarvoClass& c, bool trace,
                            const ShardHooks& hooks) {
    // Every process checks the plan; all refuse together, so none waits on
    // another that has given up.
    const std::string problem = p.PlanProblem();
    const std::vector<float> plan =
        !problem.empty()   ? std::vector<float>{}
        : hooks.resumePlan ? *hooks.resumePlan
                           : FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, kMaxPlanFrequencies);
    PlanSignature mine;
    mine.planSize = plan.size();
    mine.grid[0] = p.Xsize;
    mine.grid[1] = p.Ysize;
    mine.grid[2] = p.Zsize;
    mine.broadband = p.Broadband ? 1 : 0;
    for (float f : plan) mine.planSum += double(f);
    mine.inputs = RunInputsDigest(p);
    PlanSignature first = mine;
    MPI_Bcast(&first, int(sizeof first), MPI_BYTE, 0, session.Comm());
    if (AnyProcess(session, !problem.empty()))
        throw Error(problem.empty() ? std::string("another process of the job cannot run the plan")
                                    : problem);
    if (AnyProcess(session, !(first == mine)))
        throw Error("the processes of the job do not read the same project (give every process "
                    "the same file)");

    const Pieces pieces = CutPlan(p, plan, MemoryPerProcess(session));
    // Single frequencies go out one at a time as processes become free, so
    // one slowed down (the first gathers and saves) simply takes fewer;
    // broadband passes, few and long, are dealt at the start by their cost.
    Assignment own;
    own.handedOut = !p.Broadband;
    std::vector<int32_t> owner(pieces.costs.size(), -1);
    std::deque<std::size_t> queue;
    if (own.handedOut) {
        const std::vector<std::size_t> order = CostOrder(pieces.costs);
        for (std::size_t n = 0; n < order.size(); ++n) {
            if (n < std::size_t(session.Size()))
                owner[order[n]] = static_cast<int32_t>(n);
            else
                queue.push_back(order[n]);
        }
    } else {
        if (session.Rank() == 0) owner = DealByCost(pieces.costs, session.Size());
        MPI_Bcast(owner.data(), int(owner.size()), MPI_INT32_T, 0, session.Comm());
    }
    own.share.broadbandPass = pieces.broadbandPass;
    own.share.keepResults = hooks.resumePlan.has_value();
    for (std::size_t n = 0; n < owner.size(); ++n) {
        if (owner[n] != session.Rank()) continue;
        for (std::size_t i : pieces.members[n]) {
            own.indexes.push_back(i);
            own.share.frequencies.push_back(plan[i]);
        }
    }
    if (session.Rank() != 0)
        return RunWorker(session.Comm(), p, c, trace, hooks, std::move(own), pieces, plan);
    if (hooks.started) hooks.started(plan.size(), pieces.costs.size(), session.Size());
    return RunFirst(session, p, c, trace, hooks, plan, std::move(own), pieces, std::move(queue));
}

} // namespace aurivo::mpi
