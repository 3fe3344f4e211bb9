// A group's broadband passes: one simulation of several frequencies on the
// divided grid, each frequency's fields gathered as the solver delivers it.
#include "split_run.h"

#include "split_slab.h"
#include "tarvo_class.h"
#include "tarvo_project.h"

#include <algorithm>

namespace aurivo::mpi {

// Splits the share into passes of broadbandPass frequencies each, or a single pass when that is
// zero. Each pass is one RunPass, and the delivered callback adds each frequency's result while
// the pass is still running.
void GroupSolver::RunBroadbandShare(const PlanRunHooks& hooks, const PlanShare& share,
                                    PlanRunOutcome& outcome) {
    Slab& s = *slab_;
    const std::vector<float>& plan = share.frequencies;
    // Ten frequencies with a pass of 4 run as passes 0..3, 4..7 and 8..9.
    const std::size_t pass = share.broadbandPass > 0 ? share.broadbandPass : plan.size();
    // Only the first process reaches this callback (Deliver returns early elsewhere), after
    // Deliver has filled the whole fields and the driver slab's impedance. It captures hooks and
    // outcome by reference, so it is cleared before they go out of scope.
    s.delivered = [&](float f) {
        p_.AddResult(s.wholePressure.data(), s.wholeSpl.data(), s.wholePhase.data(), f, s.magnitude,
                     s.angle);
        ++outcome.computed;
        if (hooks.computed) hooks.computed(f, s.magnitude, s.angle);
    };
    int32_t ended = 0;
    for (std::size_t first = 0; first < plan.size(); first += pass) {
        if (hooks.frequency) hooks.frequency(first, plan[first]);
        const std::vector<float> frequencies(
            plan.begin() + std::ptrdiff_t(first),
            plan.begin() + std::ptrdiff_t(std::min(plan.size(), first + pass)));
        bool stopped = false;
        QString error;
        PassRecord record;
        const bool ran = RunPass(frequencies, stopped, error, record);
        // A pass that failed or was stopped ends the loop before its seconds and `ended` are
        // counted.
        if (!ShareGoesOn(ran, stopped, error, hooks, outcome)) break;
        ++outcome.broadbandPasses;
        outcome.broadbandSeconds += record.seconds;
        ended = std::max(ended, record.ended);
    }
    // `ended` is the largest record.ended among the passes that went on.
    outcome.broadbandDecayed = ended == 1;
    s.delivered = nullptr;
}

// The first process sends the command and then the frequencies to each other process, in the order
// Serve receives them. After that every process runs the same pass, with Deliver's collectives and
// the closing Allreduce matched across the group.
bool GroupSolver::RunPass(const std::vector<float>& frequencies, bool& stopped, QString& error,
                          PassRecord& record) {
    Slab& s = *slab_;
    iVorda& v = *s.solver;
    const MPI_Comm comm = group_.Comm();
    const auto count = static_cast<int32_t>(frequencies.size());
    if (group_.Rank() == 0) {
        const Command run{kBroadband, count, frequencies.front()};
        for (int32_t r = 1; r < group_.Size(); ++r) {
            MPI_Send(&run, int(sizeof run), MPI_BYTE, r, kTagCommand, comm);
            MPI_Send(frequencies.data(), count, MPI_FLOAT, r, kTagPlan, comm);
        }
    }
    // Clears the stop request and the delivery error left by an earlier pass, so they cannot fail
    // or stop this one.
    s.listener.asked = false;
    s.deliveryError.clear();
    int32_t status = v.ResetSolver();
    if (status == 0) {
        const ::Task& t = s.task;
        const uint32_t switches = uint32_t{t.compensate_phase} | 0xFF00u | 0xFF0000u;
        v.SetTask(t.time_start, t.time_stop, frequencies.front(), t.Eo, t.Rg, t.trace,
                  t.progress_step, switches);
        const Listening listening(s.listener);
        // Deliver receives this object as its user pointer; the solver writes record.ended and
        // record.seconds.
        status = VordaStartBroadbandProc()(frequencies.data(), count, 0, &Deliver, this,
                                           &record.ended, &record.seconds, s.solver);
    }
    if (status != 0) {
        char text[TARVO_TEXT_SIZE] = {};
        v.GetErrorText(text);
        error = SolverText(text);
    } else if (!s.deliveryError.isEmpty()) {
        error = s.deliveryError;
        status = -1;
    }
    // A MAX reduction of [failed, stop asked]: a failure on any process fails the pass everywhere,
    // and a stop asked on any process stops every process.
    int mine[2] = {status != 0 ? 1 : 0, s.listener.asked ? 1 : 0};
    int all[2] = {1, 0};
    if (MPI_Allreduce(mine, all, 2, MPI_INT, MPI_MAX, comm) != MPI_SUCCESS) {
        error = QStringLiteral("the other processes of the group cannot be reached");
        return false;
    }
    // stopped is set from the reduction even when the pass failed, so ShareGoesOn sees both flags.
    stopped = all[1] != 0;
    return all[0] == 0;
}

// The solver calls this once per frequency on every process. Its gathers are collective, so every
// slab must deliver the same frequencies in the same order. It always returns 0 and reports
// trouble through deliveryError.
int32_t TARVO_CALL GroupSolver::Deliver(void* user, int32_t, float frequency, const float* pressure,
                                        const float* spl, const float* phase, float magnitude,
                                        float angle) {
    auto* self = static_cast<GroupSolver*>(user);
    Slab& s = *self->slab_;
    const Team& group = self->group_;
    const MPI_Comm comm = group.Comm();
    const bool first = group.Rank() == 0;
    const TTarvoProject& p = self->p_;
    const int64_t halfPlane = int64_t{p.Ysize / 2} * (p.Zsize / 2);
    // Each slab's share of half-resolution values. The pressure delivered here comes at that
    // resolution too, so it is gathered into `wave` and expanded to the whole grid afterwards.
    const std::vector<int> counts = Counts(self->bounds_, halfPlane, 2);
    const std::vector<int> offsets = Offsets(counts);
    const int mine = counts[std::size_t(group.Rank())];
    // Every frequency is gathered on every process alike; a stop comes
    // between passes, never between the frequencies of one.
    std::vector<float> wave(first ? s.wholeSpl.size() : 0);
    float impedance[2] = {magnitude, angle};
    std::vector<float> impedances(first ? 2 * std::size_t(group.Size()) : 0);
    const bool gathered = MPI_Gatherv(pressure, mine, MPI_FLOAT, wave.data(), counts.data(),
                                      offsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
                          MPI_Gatherv(spl, mine, MPI_FLOAT, s.wholeSpl.data(), counts.data(),
                                      offsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
                          MPI_Gatherv(phase, mine, MPI_FLOAT, s.wholePhase.data(), counts.data(),
                                      offsets.data(), MPI_FLOAT, 0, comm) == MPI_SUCCESS &&
                          MPI_Gather(impedance, 2, MPI_FLOAT, impedances.data(), 2, MPI_FLOAT, 0,
                                     comm) == MPI_SUCCESS;
    if (!gathered) {
        s.deliveryError = QStringLiteral("the slabs' results could not be gathered");
        return 0;
    }
    if (!first) return 0;
    ExpandHalfPressure(wave.data(), p.Xsize, p.Ysize, p.Zsize, s.wholePressure.data());
    // The impedance reported is that of the slab holding the driver; with driverSlab 1 it is
    // impedances[2] and impedances[3].
    s.magnitude = impedances[2 * std::size_t(s.driverSlab)];
    s.angle = impedances[2 * std::size_t(s.driverSlab) + 1];
    // Exceptions are caught here so they do not unwind through the solver's callback.
    try {
        if (s.delivered) s.delivered(frequency);
    } catch (const std::exception& e) {
        // Not through the solver; the pass then counts as failed.
        s.deliveryError = QString::fromStdString(e.what());
    }
    return 0;
}

} // namespace aurivo::mpi
