// A grid divided into slabs, each run by its own solver object on its own
// thread and linked in memory, must give the undivided run's bits.
#include "small_room.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::testing {
namespace {

// The link of every slab of one grid: boundary planes through mailboxes, and
// the stop agreement, each step closed by a barrier of all slabs.
class MemoryLink {
public:
    // Sets up one barrier participant per slab. ends_ holds one back-pointer and slab index per
    // slab; its address is the user pointer given to the callbacks, so ends_ must not be resized
    // after For.
    explicit MemoryLink(int slabs)
        : barrier_(slabs), posts_(std::size_t(slabs)), votes_(std::size_t(slabs)),
          sums_(std::size_t(slabs)) {
        ends_.resize(std::size_t(slabs));
        for (int s = 0; s < slabs; ++s) ends_[std::size_t(s)] = {this, s};
    }

    // The callbacks go into the link in the order Post, Wait, Agree, Sum.
    TarvoSlabLink For(int slab) { return {&ends_[std::size_t(slab)], Post, Wait, Agree, Sum}; }

    // The link is down: every post fails.
    std::atomic<bool> down{false};

private:
    struct End {
        MemoryLink* link;
        int slab;
    };
    // One post: copies of the planes sent, and where the neighbours' go.
    struct Posted {
        std::vector<float> first, last;
        float* before = nullptr;
        float* after = nullptr;
    };

    // Records copies of the first and last planes, count floats each; either may be null. It also
    // records where the neighbours' planes must go. Several posts in one step queue up, and the
    // k-th post is matched with each neighbour's k-th post, so every slab must post in the same
    // order. Returns 1 when the link is down.
    static int32_t TARVO_CALL Post(void* user, const float* first, const float* last,
                                   float* halo_before, float* halo_after, int64_t count) {
        auto& [self, s] = *static_cast<End*>(user);
        if (self->down.load()) return 1;
        Posted& p = self->posts_[std::size_t(s)].emplace_back();
        if (first != nullptr) p.first.assign(first, first + count);
        if (last != nullptr) p.last.assign(last, last + count);
        p.before = halo_before;
        p.after = halo_after;
        return 0;
    }

    // Each post's halos take the neighbours' posts of the same rank.
    static int32_t TARVO_CALL Wait(void* user) {
        auto& [self, s] = *static_cast<End*>(user);
        self->barrier_.arrive_and_wait(); // every slab has posted
        std::vector<Posted>& mine = self->posts_[std::size_t(s)];
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const Posted& p = mine[k];
            if (p.before != nullptr) {
                const std::vector<float>& from = self->posts_[std::size_t(s - 1)][k].last;
                std::copy(from.begin(), from.end(), p.before);
            }
            if (p.after != nullptr) {
                const std::vector<float>& from = self->posts_[std::size_t(s + 1)][k].first;
                std::copy(from.begin(), from.end(), p.after);
            }
        }
        // Without this second barrier, clearing might erase planes that a neighbour is still
        // copying.
        self->barrier_.arrive_and_wait(); // every slab has read
        mine.clear();
        return 0;
    }

    // Every slab gets the OR of all votes: votes 0, 1 and 0 give 1 everywhere. The second barrier
    // keeps a following Agree from overwriting votes that are still being read.
    static int32_t TARVO_CALL Agree(void* user, int32_t stop) {
        auto& [self, s] = *static_cast<End*>(user);
        self->votes_[std::size_t(s)] = stop;
        self->barrier_.arrive_and_wait();
        int32_t any = 0;
        for (int32_t v : self->votes_) any |= v;
        self->barrier_.arrive_and_wait();
        return any;
    }

    // Replaces each value with its sum over all slabs, added from slab 0 upward, so every slab
    // gets identical bits. Parts {1, 2} and {3, 4} give {4, 6}. count must be the same on every
    // slab.
    static int32_t TARVO_CALL Sum(void* user, double* values, int32_t count) {
        auto& [self, s] = *static_cast<End*>(user);
        self->sums_[std::size_t(s)].assign(values, values + count);
        self->barrier_.arrive_and_wait();
        for (int32_t n = 0; n < count; ++n) {
            values[n] = 0;
            for (const std::vector<double>& part : self->sums_) values[n] += part[std::size_t(n)];
        }
        self->barrier_.arrive_and_wait();
        return 0;
    }

    // One barrier serves Wait, Agree and Sum, so all slabs must make the same sequence of calls.
    std::barrier<> barrier_;
    std::vector<std::vector<Posted>> posts_;
    std::vector<int32_t> votes_;
    std::vector<std::vector<double>> sums_;
    std::vector<End> ends_;
};

// A room long enough for three slabs, walls crossing every slab boundary.
struct LongRoom : SmallRoom {
    // 30 planes along x1 with the driver at plane 15 give room for three slabs. The run lasts 4 ms
    // and reports progress every 20 steps.
    LongRoom() {
        X1 = 30;
        driver.x1 = 15;
        time_stop = 0.004f;
        progress_step = 20;
    }
};

// Adds a wall strip at j = 3, k = 3 to 12, running along x1 from plane 2 to 27, so it crosses
// every slab boundary used below.
std::vector<uint8_t> CrossingWalls(const SmallRoom& r) {
    std::vector<uint8_t> w = BaffleWalls(r);
    for (int32_t i = 2; i < r.X1 - 2; ++i)
        for (int32_t k = 3; k < 13; ++k) w[r.at(i, 3, k)] = 1;
    return w;
}

struct Whole {
    Outputs out;
    float magnitude = 0, phase = 0;
};

struct Setting {
    bool symmetry = false;
    bool rigid_faces = false;
    int threads = 1;
    int32_t halo = 1; // planes of each neighbour a slab holds
};

// Whole and slab runs share this setup so that both solve the same task. SetThreads comes before
// ResetSolver, and SetTask comes last.
void Prepare(Vorda& v, const SmallRoom& r, const Setting& s) {
    SetDriver(v, r.driver);
    v.SetSideWallReflection(0, 0, 0, 0, 0, 0);
    v.SetSymmetry(s.symmetry ? 0xFFFFFFFFu : 0u);
    const float faces[6] = {1, 0.5f, 0, 0, 0, 1};
    const float none[6] = {};
    ASSERT_EQ(v.SetFaceWalls(s.rigid_faces ? faces : none), 0);
    ASSERT_EQ(v.SetThreads(s.threads), 0);
    ASSERT_EQ(v.ResetSolver(), 0);
    SetTask(v, r);
}

Whole RunWhole(const SmallRoom& r, const std::vector<uint8_t>& walls, const Setting& s) {
    Vorda v;
    Whole w;
    EXPECT_EQ(v.Init(r.X1, r.X2, r.X3, r.cell, 0), 0);
    v.SetWalls(walls.data());
    Prepare(v, r, s);
    w.out = OutputsFor(r);
    EXPECT_EQ(Simulate(v, w.out), 0);
    v.GetImpedance(&w.magnitude, &w.phase);
    return w;
}

struct SlabResult {
    // Stays -1 when InitSlab fails, because the thread then returns before running.
    int32_t status = -1;
    std::vector<float> pressure, spl, phase;
    float magnitude = 0, phase_angle = 0;
    std::string error;
};

// Each slab thread sets this for its own solver's callback, so only the stopping slab asks to stop
// at its first progress message.
thread_local bool tStopAtProgress = false;
void StopAtProgress(int32_t*, int32_t* kind, const char*, uint8_t* stop) {
    if (*kind == TARVO_MSG_PROGRESS && tStopAtProgress) *stop = 1;
}

// Runs the slabs bounds[n] .. bounds[n + 1] - 1 each on its own thread.
std::vector<SlabResult> RunSlabs(const SmallRoom& r, const std::vector<uint8_t>& walls,
                                 const std::vector<int32_t>& bounds, const Setting& s,
                                 int stopping_slab = -1, bool link_down = false) {
    const int slabs = int(bounds.size()) - 1;
    const std::size_t plane = std::size_t(r.X2) * std::size_t(r.X3);
    MemoryLink link(slabs);
    link.down = link_down;
    std::vector<SlabResult> results(static_cast<std::size_t>(slabs));
    std::vector<std::thread> threads;
    for (int n = 0; n < slabs; ++n) {
        threads.emplace_back([&, n] {
            const int32_t first = bounds[std::size_t(n)], end = bounds[std::size_t(n) + 1];
            SlabResult& res = results[std::size_t(n)];
            tStopAtProgress = n == stopping_slab;
            Vorda v;
            v.SetOnChangeState(StopAtProgress);
            if (v.InitSlab(r.X1, r.X2, r.X3, r.cell, first, end, s.halo) != 0) return;
            // The slab's walls start at its first halo plane: with first = 12 and halo = 3 that is
            // plane 9, and never below plane 0.
            const int32_t lo = std::max(first - s.halo, 0);
            v.SetWalls(walls.data() + std::size_t(lo) * plane);
            Prepare(v, r, s);
            const TarvoSlabLink mine = link.For(n);
            ASSERT_EQ(v.SetSlabLink(&mine), 0);
            res.pressure.resize(std::size_t(end - first) * plane);
            // Half resolution gives (end - first) / 2 half planes of plane / 4 cells each; for
            // example, 18 planes give 9 half planes.
            res.spl.resize(std::size_t(end - first) / 2 * plane / 4);
            res.phase.resize(res.spl.size());
            res.status = v.StartSimulation(res.pressure.data(), res.spl.data(), res.phase.data());
            // A second run of the same object starts afresh, as the first did.
            if (res.status == 0 && stopping_slab < 0) {
                EXPECT_EQ(v.ResetSolver(), 0);
                SetTask(v, r);
                res.status =
                    v.StartSimulation(res.pressure.data(), res.spl.data(), res.phase.data());
            }
            v.GetImpedance(&res.magnitude, &res.phase_angle);
            char text[TARVO_TEXT_SIZE];
            v.GetErrorText(text);
            res.error = text;
        });
    }
    for (std::thread& t : threads) t.join();
    return results;
}

// The slabs' pieces must be the undivided fields' own bytes, in order.
void ExpectSameBits(const Whole& w, const std::vector<SlabResult>& slabs, int driver_slab) {
    std::size_t at = 0, half_at = 0;
    for (const SlabResult& s : slabs) {
        ASSERT_EQ(s.status, 0) << s.error;
        EXPECT_EQ(std::memcmp(s.pressure.data(), w.out.pressure.data() + at, s.pressure.size() * 4),
                  0)
            << "pressure from cell " << at;
        EXPECT_EQ(std::memcmp(s.spl.data(), w.out.spl.data() + half_at, s.spl.size() * 4), 0)
            << "SPL from half cell " << half_at;
        EXPECT_EQ(std::memcmp(s.phase.data(), w.out.phase.data() + half_at, s.phase.size() * 4), 0)
            << "phase from half cell " << half_at;
        at += s.pressure.size();
        half_at += s.spl.size();
    }
    EXPECT_EQ(at, w.out.pressure.size());
    EXPECT_EQ(half_at, w.out.spl.size());
    const SlabResult& d = slabs[std::size_t(driver_slab)];
    EXPECT_EQ(std::memcmp(&d.magnitude, &w.magnitude, 4), 0);
    EXPECT_EQ(std::memcmp(&d.phase_angle, &w.phase, 4), 0);
}

struct SplitCase {
    const char* name;
    std::vector<int32_t> bounds;
    int driver_slab;
    Setting setting;
};

TEST(SlabRun, DividedGridGivesTheUndividedBits) {
    const LongRoom room;
    const std::vector<uint8_t> walls = CrossingWalls(room);
    const SplitCase cases[] = {
        {"two slabs", {0, 12, 30}, 1, {}},
        {"driver in the first slab", {0, 18, 30}, 0, {}},
        {"three slabs", {0, 8, 22, 30}, 1, {}},
        {"three slabs, two threads each", {0, 8, 22, 30}, 1, {false, false, 2}},
        {"symmetry and wall faces", {0, 10, 24, 30}, 1, {true, true, 1}},
        // Wide halos: one thread per slab updates them between exchanges.
        {"three slabs, halos of 4", {0, 8, 22, 30}, 1, {false, false, 1, 4}},
        {"halos of 3, symmetry and wall faces", {0, 10, 30}, 1, {true, true, 1, 3}},
        {"halos of 4 on two threads", {0, 8, 22, 30}, 1, {false, false, 2, 4}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the whole grid with its own Setting, so threads, halos, symmetry and
        // faces match on both sides.
        const Whole whole = RunWhole(room, walls, c.setting);
        ExpectSameBits(whole, RunSlabs(room, walls, c.bounds, c.setting), c.driver_slab);
    }
}

// The whole grid stops at its first progress report. In the slab run only slab 0, which lacks the
// driver, asks to stop. Slab 1 must stop at the same step, through Agree, for its impedance and
// fields to match.
TEST(SlabRun, AStopOnOneSlabStopsEveryOneAtTheSameStep) {
    const LongRoom room;
    const std::vector<uint8_t> walls = CrossingWalls(room);
    Vorda v;
    ASSERT_EQ(v.Init(room.X1, room.X2, room.X3, room.cell, 0), 0);
    v.SetWalls(walls.data());
    Prepare(v, room, {});
    tStopAtProgress = true;
    v.SetOnChangeState(StopAtProgress);
    Whole whole;
    whole.out = OutputsFor(room);
    ASSERT_EQ(Simulate(v, whole.out), 0);
    tStopAtProgress = false;
    v.GetImpedance(&whole.magnitude, &whole.phase);
    for (const int32_t halo : {1, 3}) {
        SCOPED_TRACE(halo);
        ExpectSameBits(whole, RunSlabs(room, walls, {0, 12, 30}, {false, false, 1, halo}, 0), 1);
    }
}

TEST(SlabRun, RefusalsReachEverySlabWithoutAHang) {
    const LongRoom room;
    const std::vector<uint8_t> walls = CrossingWalls(room);
    // The driver's planes 14 .. 16 across the boundary at 16.
    for (const SlabResult& s : RunSlabs(room, walls, {0, 16, 30}, {})) {
        EXPECT_EQ(s.status, -1);
        EXPECT_NE(s.error.find("divided between slabs"), std::string::npos) << s.error;
    }
    // One slab refuses (its walls are not 0 or 1): the others hear of it.
    std::vector<uint8_t> bad = walls;
    // The value 7 lands in plane 25, inside slab 1 (12 to 29). Slab 1 refuses, and slab 0 must
    // report that another slab refused rather than hang.
    bad[room.at(25, 8, 8)] = 7;
    const std::vector<SlabResult> refused = RunSlabs(room, bad, {0, 12, 30}, {});
    EXPECT_EQ(refused[0].status, -1);
    EXPECT_NE(refused[0].error.find("another slab of the grid refused"), std::string::npos)
        << refused[0].error;
    EXPECT_EQ(refused[1].status, -1);
    // A link that fails ends the run with an error, not a result.
    for (const SlabResult& s : RunSlabs(room, walls, {0, 12, 30}, {}, -1, true)) {
        EXPECT_EQ(s.status, -1);
        EXPECT_NE(s.error.find("could not be exchanged"), std::string::npos) << s.error;
    }

    // The driver's planes 14 .. 16 within 3 planes of the boundary at 12: the
    // slab before would update them in its halo.
    for (const SlabResult& s : RunSlabs(room, walls, {0, 12, 30}, {false, false, 1, 4})) {
        EXPECT_EQ(s.status, -1);
        EXPECT_NE(s.error.find("divided between slabs"), std::string::npos) << s.error;
    }

    Vorda v;
    struct Bad {
        int32_t first, end, halo;
    };
    // Each of these bounds and halos must be refused by InitSlab.
    for (const Bad& b :
         {Bad{1, 12, 1}, {0, 4, 1}, {24, 32, 1}, {12, 17, 1}, {0, 12, 0}, {4, 12, 3}, {0, 24, 5}})
        EXPECT_EQ(v.InitSlab(room.X1, room.X2, room.X3, room.cell, b.first, b.end, b.halo), -1)
            << b.first << ".." << b.end << " halo " << b.halo;
    ASSERT_EQ(v.InitSlab(room.X1, room.X2, room.X3, room.cell, 12, 30, 1), 0);
    Outputs out = OutputsFor(room);
    // A slab set up without SetSlabLink must refuse to run, and a link whose callbacks are all
    // null must be rejected.
    EXPECT_EQ(Simulate(v, out), -1); // no link
    const TarvoSlabLink incomplete{nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(v.SetSlabLink(&incomplete), -1);
}

// Every frequency a broadband run delivers.
struct Delivered {
    std::vector<std::vector<float>> pressure, spl, phase;
    std::vector<float> magnitude, angle;
    std::size_t halves = 0;
    // Called once per frequency; it copies the first `halves` floats of each field and keeps the
    // impedance.
    static int32_t TARVO_CALL Take(void* user, int32_t, float, const float* pressure,
                                   const float* spl, const float* phase, float magnitude,
                                   float angle) {
        auto* d = static_cast<Delivered*>(user);
        d->pressure.emplace_back(pressure, pressure + d->halves);
        d->spl.emplace_back(spl, spl + d->halves);
        d->phase.emplace_back(phase, phase + d->halves);
        d->magnitude.push_back(magnitude);
        d->angle.push_back(angle);
        return 0;
    }
};

// The whole grid runs three frequencies under a 0.004 cap. Its solver is scoped so that it is
// destroyed before the slab runs. The slab runs are repeated with halos of 1 and 3, and each
// slab's deliveries are joined in slab order to compare bytes against the whole grid.
TEST(SlabRun, BroadbandRunsOfSlabsGiveTheWholeGridsBits) {
    const LongRoom room;
    const std::vector<uint8_t> walls = CrossingWalls(room);
    const std::vector<float> plan{800.0f, 1200.0f, 2500.0f};
    const float cap = 0.004f;
    Delivered whole;
    whole.halves = room.half_cells();
    {
        Vorda v;
        ASSERT_EQ(v.Init(room.X1, room.X2, room.X3, room.cell, 0), 0);
        v.SetWalls(walls.data());
        Prepare(v, room, {});
        int32_t ended = 0;
        float simulated = 0;
        ASSERT_EQ(
            v.StartBroadband(plan.data(), 3, cap, Delivered::Take, &whole, &ended, &simulated), 0);
    }
    const std::vector<int32_t> bounds{0, 12, 22, 30};
    const std::size_t plane = std::size_t(room.X2) * std::size_t(room.X3);
    ASSERT_EQ(whole.spl.size(), plan.size());
    for (const int32_t halo : {1, 3}) {
        SCOPED_TRACE(halo);
        MemoryLink link(3);
        std::vector<Delivered> parts(3);
        std::vector<int32_t> status(3, -1);
        std::vector<std::thread> threads;
        for (int n = 0; n < 3; ++n) {
            threads.emplace_back([&, n] {
                const int32_t first = bounds[std::size_t(n)], end = bounds[std::size_t(n) + 1];
                Vorda v;
                ASSERT_EQ(v.InitSlab(room.X1, room.X2, room.X3, room.cell, first, end, halo), 0);
                v.SetWalls(walls.data() + std::size_t(std::max(first - halo, 0)) * plane);
                Prepare(v, room, {});
                const TarvoSlabLink mine = link.For(n);
                ASSERT_EQ(v.SetSlabLink(&mine), 0);
                Delivered& d = parts[std::size_t(n)];
                // Half cells in this slab: (end - first) / 2 half planes of plane / 4 cells each.
                d.halves = std::size_t(end - first) / 2 * plane / 4;
                int32_t ended = 0;
                float simulated = 0;
                status[std::size_t(n)] =
                    v.StartBroadband(plan.data(), 3, cap, Delivered::Take, &d, &ended, &simulated);
            });
        }
        for (std::thread& t : threads) t.join();
        for (std::size_t f = 0; f < plan.size(); ++f) {
            SCOPED_TRACE(plan[f]);
            std::vector<float> pressure, spl, phase;
            for (std::size_t n = 0; n < 3; ++n) {
                ASSERT_EQ(status[n], 0);
                ASSERT_EQ(parts[n].spl.size(), plan.size());
                const Delivered& d = parts[n];
                pressure.insert(pressure.end(), d.pressure[f].begin(), d.pressure[f].end());
                spl.insert(spl.end(), d.spl[f].begin(), d.spl[f].end());
                phase.insert(phase.end(), d.phase[f].begin(), d.phase[f].end());
            }
            EXPECT_EQ(std::memcmp(pressure.data(), whole.pressure[f].data(), whole.halves * 4), 0);
            EXPECT_EQ(std::memcmp(spl.data(), whole.spl[f].data(), whole.halves * 4), 0);
            EXPECT_EQ(std::memcmp(phase.data(), whole.phase[f].data(), whole.halves * 4), 0);
            // The slab with the driver (planes 12 .. 21) has the run's impedance.
            EXPECT_EQ(parts[1].magnitude[f], whole.magnitude[f]);
            EXPECT_EQ(parts[1].angle[f], whole.angle[f]);
        }
    }
}

} // namespace
} // namespace tarvo::testing
