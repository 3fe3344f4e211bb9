// A client may unload the library after a run: its OpenMP worker threads are
// still alive then. Exits 0 when the process survives the unload.
#include "sample_room.h"
#include "tarvo.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    void* library = dlopen(TARVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using Create = iVorda* (*)();
    using Delete = void (*)(iVorda*);
    auto create = reinterpret_cast<Create>(dlsym(library, "VordaCreate"));
    auto destroy = reinterpret_cast<Delete>(dlsym(library, "VordaDelete"));
    if (create == nullptr || destroy == nullptr) return 1;

    aurivo::sample::Room room = aurivo::sample::Scaled(20, 16, 16);
    room.driver.Sd = 0.0005f; // a disc of one cell radius fits the small room
    room.baffle = 5;
    room.time_start = 0.0f;
    room.time_stop = 0.0005f;
    iVorda* solver = create();
    if (!aurivo::sample::Configure(solver, room)) return 1;
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    solver->ResetSolver();
    solver->SetTask(room.time_start, room.time_stop, 1000.0f, room.Eo, room.Rg, 0, 100,
                    aurivo::sample::Switches(false, true, true));
    const int32_t rc = solver->StartSimulation(pressure.data(), nullptr, nullptr);
    solver->deInit();
    destroy(solver);
    dlclose(library);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return rc == 0 ? 0 : 1;
}
