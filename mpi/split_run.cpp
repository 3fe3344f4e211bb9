/*
 * Runs one grid divided among a group of processes, each process solving its own slab of x planes.
 * Every process of the group builds a GroupSolver the same way, so all arrive at the same bounds
 * and driver slab without exchanging messages. The first process then drives the runs through
 * RunShare and RunFrequency (or RunPass), sending a command to each other process; the others
 * carry out those commands in Serve. Each run ends with a status Allreduce and field gathers that
 * all processes enter in the same order. Release sends kEnd, which ends the others' Serve loops.
 */
#include "split_run.h"

#include "slab_bounds.h"
#include "split_slab.h"
#include "tarvo_project.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace aurivo::mpi {

GroupSolver::GroupSolver(const Team& group, TTarvoProject& p, int threads, bool trace)
    : group_(group), p_(p) {
    // Both slab entry points are required and checked before any wall is built or any solver is
    // created.
    const VordaInitSlabFn initSlab = VordaInitSlabProc();
    const VordaSetSlabLinkFn setLink = VordaSetSlabLinkProc();
    if (initSlab == nullptr || setLink == nullptr)
        throw Error("this solver library cannot divide a grid among processes (it lacks "
                    "VordaInitSlab)");
    if (p.Broadband && VordaStartBroadbandProc() == nullptr)
        throw Error("This solver library has no broadband mode");
    const int32_t X = p.Xsize, Y = p.Ysize, Z = p.Zsize;
    p.SetDimensions(X, Y, Z);
    // The walls are built for the whole grid first, because PlaneCosts reads every plane to place
    // the cuts.
    p.Enclosure.BuildWalls(p.Driver.x1, p.Driver.x2, p.Driver.x3, p.Walls.data(), X, Y, Z);
    // Every process cuts the same walls the same way: no message needed. A
    // process of one thread holds wide halos and exchanges them every few
    // steps, keeping those steps' planes in its cache; where the grid is too
    // thin for them, one plane exchanged every step.
    const std::vector<double> costs = PlaneCosts(p.Walls.data(), X, Y, Z);
    if (threads == 1) {
        try {
            bounds_ = SlabBounds(costs, group.Size(), p.Driver.x1, kWideHalo);
            halo_ = kWideHalo;
        } catch (const Error&) {
            halo_ = 1;
        }
    }
    if (halo_ == 1) bounds_ = SlabBounds(costs, group.Size(), p.Driver.x1);

    const int32_t rank = group.Rank();
    const int32_t first = bounds_[std::size_t(rank)], end = bounds_[std::size_t(rank) + 1];
    const auto plane = std::size_t(Y) * std::size_t(Z);
    const auto halfPlane = std::size_t(Y / 2) * std::size_t(Z / 2);
    // The slab's walls and halo planes only: the grid's cost a byte a cell.
    const auto lo = std::size_t(std::max(first - halo_, 0));
    const auto hi = std::size_t(std::min(end + halo_, X));
    std::vector<uint8_t> walls(p.Walls.begin() + std::ptrdiff_t(lo * plane),
                               p.Walls.begin() + std::ptrdiff_t(hi * plane));
    // The whole grid's walls are freed on every process, so p.Walls is empty after construction.
    p.Walls.clear();
    p.Walls.shrink_to_fit();

    // end - first is even because every bound is even, so halving it for the half-resolution
    // buffers is exact.
    slab_ = std::make_unique<Slab>(group, std::size_t(end - first) * plane,
                                   std::size_t(end - first) / 2 * halfPlane);
    Slab& s = *slab_;
    s.destroy = VordaDeleteProc();
    s.solver = VordaCreateProc()();
    if (s.solver == nullptr) throw Error("the solver library could not create a solver");
    iVorda& v = *s.solver;
    v.SetOnChangeState(OnSolverState);
    if (initSlab(X, Y, Z, p.GridSize, first, end, halo_, s.solver) != 0) {
        char text[TARVO_TEXT_SIZE] = {};
        v.GetErrorText(text);
        throw Error(SolverText(text).toStdString());
    }
    v.SetWalls(walls.data());
    walls = {};
    v.SetSideWallReflection(0, 0, 0, 0, 0, 0);
    v.SetSymmetry(p.Symmetry ? 0xFFFFFFFFu : 0u);
    // Used only when the library lacks VordaSetFaceWalls. In that case all-zero faces go on and
    // any nonzero face raises an Error.
    const bool walled = std::any_of(p.Faces.begin(), p.Faces.end(), [](float r) { return r != 0; });
    if (const VordaSetFaceWallsFn setFaces = VordaSetFaceWallsProc(); setFaces != nullptr) {
        if (setFaces(p.Faces.data(), s.solver) != 0)
            throw Error("SetFaceWalls Call Error: a face's value is outside 0 to 1");
    } else if (walled) {
        throw Error("The solver library cannot make the room's faces reflect (it lacks "
                    "VordaSetFaceWalls)");
    }
    // A thread count of zero or less, or no VordaSetThreads, leaves the solver's own thread
    // setting.
    if (const VordaSetThreadsFn setThreads = VordaSetThreadsProc();
        threads > 0 && setThreads != nullptr)
        setThreads(threads, s.solver);
    // The driver as a single solver completes it (the project keeps the
    // derived values, as after any run).
    DriverParameters d = p.Driver;
    v.GetDriverDataFromTS(&d);
    v.SetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3, d.Mms,
                          d.Cms, d.Rms, d.BL, d.Radius);
    p.Driver = d;
    s.task = p.Job;
    // The solver's trace mask is all on (0xFF) or off.
    s.task.trace = trace ? 0xFF : 0;
    s.trace = trace;
    s.callbacks = s.link.Link();
    if (setLink(&s.callbacks, s.solver) != 0) throw Error("the solver refused the slab link");
    // The driver slab is the last one that holds planes x1 - 1 .. x1 + 1. SlabBounds keeps those
    // three planes in one slab, so one slab matches.
    for (std::size_t n = 0; n + 1 < bounds_.size(); ++n)
        if (bounds_[n] <= d.x1 - 1 && d.x1 + 1 < bounds_[n + 1]) s.driverSlab = int32_t(n);

    // Only the first process holds whole-grid fields; the others gather nothing.
    if (rank == 0) {
        s.wholePressure.resize(std::size_t(X) * plane);
        s.wholeSpl.resize(std::size_t(X / 2) * halfPlane);
        s.wholePhase.resize(s.wholeSpl.size());
    }
}

GroupSolver::~GroupSolver() = default;

// The first process sends kRun to each other process, and then every process runs the frequency.
// All of them then enter the status Allreduce, and those not stopped enter the gathers too.
bool GroupSolver::RunFrequency(float frequency, bool& stopped, QString& error) {
    Slab& s = *slab_;
    iVorda& v = *s.solver;
    const MPI_Comm comm = group_.Comm();
    if (group_.Rank() == 0) {
        const Command run{kRun, 0, frequency};
        for (int32_t r = 1; r < group_.Size(); ++r)
            MPI_Send(&run, int(sizeof run), MPI_BYTE, r, kTagCommand, comm);
    }
    s.listener.asked = false;
    // Whatever an earlier run left there goes back before the time loop.
    s.pressure.HandBack();
    s.spl.HandBack();
    s.phase.HandBack();
    int32_t status = v.ResetSolver();
    if (status == 0) {
        const ::Task& t = s.task;
        // Half-resolution SPL and phase, as the run controller asks.
        const uint32_t switches = uint32_t{t.compensate_phase} | 0xFF00u | 0xFF0000u;
        v.SetTask(t.time_start, t.time_stop, frequency, t.Eo, t.Rg, t.trace, t.progress_step,
                  switches);
        const Listening listening(s.listener);
        status = v.StartSimulation(s.pressure.data(), s.spl.data(), s.phase.data());
    }
    if (status != 0) {
        char text[TARVO_TEXT_SIZE] = {};
        v.GetErrorText(text);
        error = SolverText(text);
    }
    // The impedance and settling measure are read even after a failure; the first process later
    // keeps only the driver slab's values.
    v.GetImpedance(&s.magnitude, &s.angle);
    s.settleChange = SettleChangeOf(&v);
    int mine[2] = {status != 0 ? 1 : 0, s.listener.asked ? 1 : 0};
    int all[2] = {1, 0};
    if (MPI_Allreduce(mine, all, 2, MPI_INT, MPI_MAX, comm) != MPI_SUCCESS) {
        error = QStringLiteral("the other processes of the group cannot be reached");
        return false;
    }
    // Every process returns here on the same reduced flags, so the gathers below are entered by
    // all processes or by none. A stopped run returns true without gathering anything.
    if (all[0] != 0) return false;
    stopped = all[1] != 0;
    if (stopped) return true;

    const int64_t plane = int64_t{p_.Ysize} * p_.Zsize;
    const int64_t halfPlane = int64_t{p_.Ysize / 2} * (p_.Zsize / 2);
    // Per-slab counts: whole-resolution planes for pressure, half-resolution planes for SPL and
    // phase.
    const std::vector<int> counts = Counts(bounds_, plane, 1);
    const std::vector<int> halfCounts = Counts(bounds_, halfPlane, 2);
    const std::vector<int> offsets = Offsets(counts), halfOffsets = Offsets(halfCounts);
    const bool first = group_.Rank() == 0;
    // Each process sends three values; the first keeps the driver slab's triple, for example
    // impedances[6..8] when driverSlab is 2.
    float impedance[3] = {s.magnitude, s.angle, s.settleChange};
    std::vector<float> impedances(first ? 3 * std::size_t(group_.Size()) : 0);
    const bool gathered =
        MPI_Gatherv(s.pressure.data(), int(s.pressure.size()), MPI_FLOAT, s.wholePressure.data(),
                    counts.data(), offsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
        MPI_Gatherv(s.spl.data(), int(s.spl.size()), MPI_FLOAT, s.wholeSpl.data(),
                    halfCounts.data(), halfOffsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
        MPI_Gatherv(s.phase.data(), int(s.phase.size()), MPI_FLOAT, s.wholePhase.data(),
                    halfCounts.data(), halfOffsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
        MPI_Gather(impedance, 3, MPI_FLOAT, impedances.data(), 3, MPI_FLOAT, 0, comm) ==
            MPI_SUCCESS;
    // The buffers are handed back whether or not the gather succeeded.
    s.pressure.HandBack();
    s.spl.HandBack();
    s.phase.HandBack();
    if (!gathered) {
        error = QStringLiteral("the slabs' results could not be gathered");
        return false;
    }
    if (first) {
        // The impedance is the run's where the driver is.
        s.magnitude = impedances[3 * std::size_t(s.driverSlab)];
        s.angle = impedances[3 * std::size_t(s.driverSlab) + 1];
        s.settleChange = impedances[3 * std::size_t(s.driverSlab) + 2];
    }
    return true;
}

PlanRunOutcome GroupSolver::RunShare(const PlanRunHooks& hooks, const PlanShare& share) {
    PlanRunOutcome outcome;
    Slab& s = *slab_;
    // Without keepResults the project's earlier results are dropped before the first run.
    if (!share.keepResults) p_.ClearResults();
    const std::vector<float>& plan = share.frequencies;
    if (hooks.started) hooks.started(plan.size());
    s.listener.progress = hooks.progress;
    s.listener.stop = hooks.stopRequested;
    s.listener.message = hooks.message;
    s.listener.trace = s.trace;
    QElapsedTimer clock;
    clock.start();
    // Broadband projects run by passes; share.next is not consulted there.
    if (p_.Broadband) {
        RunBroadbandShare(hooks, share, outcome);
        outcome.seconds = double(clock.elapsed()) / 1000.0;
        return outcome;
    }
    // The share's frequencies in turn, or as many as its `next` hands out.
    const auto frequencyAt = [&](std::size_t index, float& f) {
        if (index > 0 && share.next) return share.next(f);
        if (index >= plan.size()) return false;
        f = plan[index];
        return true;
    };
    float f = 0;
    for (std::size_t index = 0; frequencyAt(index, f); ++index) {
        if (hooks.frequency) hooks.frequency(index, f);
        bool stopped = false;
        QString error;
        const bool ran = RunFrequency(f, stopped, error);
        // The result is added only after ShareGoesOn lets the share go on, so a failed or stopped
        // frequency adds nothing.
        if (!ShareGoesOn(ran, stopped, error, hooks, outcome)) break;
        p_.AddResult(s.wholePressure.data(), s.wholeSpl.data(), s.wholePhase.data(), f, s.magnitude,
                     s.angle, std::nullopt, s.settleChange);
        ++outcome.computed;
        if (hooks.computed) hooks.computed(f, s.magnitude, s.angle);
    }
    outcome.seconds = double(clock.elapsed()) / 1000.0;
    return outcome;
}

void GroupSolver::CopyFields(std::vector<float>& pressure, std::vector<float>& spl,
                             std::vector<float>& phase) const {
    pressure = slab_->wholePressure;
    spl = slab_->wholeSpl;
    phase = slab_->wholePhase;
}

float GroupSolver::SettleChange() const {
    return slab_->settleChange;
}

void GroupSolver::Release() {
    // Only the first process sends kEnd, and released_ makes later calls do nothing.
    if (released_ || group_.Rank() != 0) return;
    released_ = true;
    const Command end{kEnd, 0, 0};
    for (int32_t r = 1; r < group_.Size(); ++r)
        MPI_Send(&end, int(sizeof end), MPI_BYTE, r, kTagCommand, group_.Comm());
}

// Other processes: loops over the first process's commands until one is neither kRun nor
// kBroadband, as kEnd is.
GroupSolver::ServeOutcome GroupSolver::Serve(const std::function<void(const QString&)>& error,
                                             const std::function<bool()>& interrupted) {
    ServeOutcome outcome;
    Slab& s = *slab_;
    s.listener.stop = interrupted;
    s.listener.trace = s.trace;
    const MPI_Comm comm = group_.Comm();
    for (;;) {
        // Asked, not waited for: a blocking wait spins on a core that the
        // group's other processes may need.
        int waiting = 0;
        // A failed probe ends serving with failed set, since the first process can no longer be
        // reached.
        if (MPI_Iprobe(0, kTagCommand, comm, &waiting, MPI_STATUS_IGNORE) != MPI_SUCCESS) {
            if (error) error(QStringLiteral("the group's first process cannot be reached"));
            outcome.failed = true;
            break;
        }
        if (waiting == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        Command command;
        MPI_Recv(&command, int(sizeof command), MPI_BYTE, 0, kTagCommand, comm, MPI_STATUS_IGNORE);
        if (command.kind != kRun && command.kind != kBroadband) break;
        bool stopped = false;
        QString text;
        bool ran = false;
        if (command.kind == kBroadband) {
            // A negative count gives an empty pass.
            std::vector<float> pass(std::size_t(std::max(command.count, 0)));
            MPI_Recv(pass.data(), int(pass.size()), MPI_FLOAT, 0, kTagPlan, comm,
                     MPI_STATUS_IGNORE);
            PassRecord record;
            ran = RunPass(pass, stopped, text, record);
        } else {
            ran = RunFrequency(command.frequency, stopped, text);
        }
        // A failed run does not end the loop: the process keeps serving the first process's
        // commands until it is released.
        if (!ran) {
            outcome.failed = true;
            if (error && !text.isEmpty()) error(text);
        }
        // stopped stays true once any run was stopped.
        outcome.stopped = outcome.stopped || stopped;
    }
    return outcome;
}

} // namespace aurivo::mpi
