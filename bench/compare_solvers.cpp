// Two or more builds of the solver library against each other in one process:
// short runs of the sample room alternate between them, so a host whose speed
// moves by a fifth from one minute to the next moves all of them alike, and
// the best, first quartile and median of many runs compare what a few long
// runs in turn cannot.
//
//   tarvo_compare THREADS ROUNDS STEPS LIBRARY...
//
// GRID=X1,X2,X3 scales the room (default 70,60,50); PROGRESS=N sends a
// progress message every N steps (default: none during the run).
#include "sample_room.h"
#include "tarvo.h"

#include <dlfcn.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Library {
    const char* path;
    iVorda* solver;
    void(TARVO_CALL* destroy)(iVorda*);
    std::vector<double> seconds;
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s THREADS ROUNDS STEPS LIBRARY...\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]), rounds = std::atoi(argv[2]);
    const int steps = std::atoi(argv[3]);
    int X1 = 70, X2 = 60, X3 = 50;
    if (const char* grid = std::getenv("GRID"))
        if (std::sscanf(grid, "%d,%d,%d", &X1, &X2, &X3) != 3) return 2;
    const char* every = std::getenv("PROGRESS");
    const int32_t progress = every != nullptr ? std::atoi(every) : 1000000;
    if (threads < 1 || rounds < 1 || steps < 1 || progress < 1) return 2;

    const aurivo::sample::Room room = aurivo::sample::Scaled(X1, X2, X3);
    std::vector<Library> libraries;
    for (int n = 4; n < argc; ++n) {
        // A path of its own: each build loads as a library of its own.
        void* handle = dlopen(argv[n], RTLD_NOW | RTLD_LOCAL);
        auto* create = handle != nullptr
                           ? reinterpret_cast<iVorda*(TARVO_CALL*)()>(dlsym(handle, "VordaCreate"))
                           : nullptr;
        auto* destroy =
            handle != nullptr
                ? reinterpret_cast<void(TARVO_CALL*)(iVorda*)>(dlsym(handle, "VordaDelete"))
                : nullptr;
        iVorda* solver = create != nullptr && destroy != nullptr ? create() : nullptr;
        if (solver == nullptr || !aurivo::sample::Configure(solver, room)) {
            std::fprintf(stderr, "%s: cannot load or set up (%s)\n", argv[n],
                         handle == nullptr ? dlerror() : "Init failed");
            return 1;
        }
        libraries.push_back(Library{argv[n], solver, destroy, {}});
    }
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    std::vector<float> spl(static_cast<std::size_t>(room.half_cells())), phase(spl.size());
    const double dt = 0.01 * std::sqrt(0.3) / 340.0;
    omp_set_num_threads(threads);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t n = 0; n < libraries.size(); ++n) {
            // Each round starts with the next library, so none always runs first.
            Library& l = libraries[(n + static_cast<std::size_t>(r)) % libraries.size()];
            l.solver->ResetSolver();
            l.solver->SetTask(0.0f, static_cast<float>(steps * dt * 1.0001), 200.0f, 2.83f, 0.0f, 0,
                              progress, aurivo::sample::Switches(false, true, true));
            const double start = omp_get_wtime();
            if (l.solver->StartSimulation(pressure.data(), spl.data(), phase.data()) != 0) {
                std::fprintf(stderr, "%s: StartSimulation failed\n", l.path);
                return 1;
            }
            l.seconds.push_back(omp_get_wtime() - start);
        }
    const double updates = static_cast<double>(room.cells()) * steps / 1e6;
    std::printf("Mcell/s over %d runs each, %d thread(s):  best  first quartile  median\n", rounds,
                threads);
    for (const Library& l : libraries)
        std::printf("  %-40s %6.0f %6.0f %6.0f\n", l.path, updates / Quantile(l.seconds, 0),
                    updates / Quantile(l.seconds, 0.25), updates / Quantile(l.seconds, 0.5));
    for (Library& l : libraries) l.destroy(l.solver);
    return 0;
}
