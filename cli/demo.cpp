/*
 * Runs the solver library directly on a built-in sample room at four fixed frequencies, with no
 * project involved, and prints one table row per frequency: microphone SPL, phase, impedance and
 * time. RunDemo loads the library, creates a solver through its factory and configures it from
 * sample::Room. For each frequency it resets the solver, sets the task and runs one simulation
 * into pressure, SPL and phase buffers. During the run the solver calls OnState, which draws a
 * progress bar on stderr when stderr is a terminal. The first failing frequency ends the loop, and
 * once created the solver is released on every path out.
 */
#include "cli_common.h"
#include "commands.h"
#include "sample_room.h"
#include "tarvo.h"
#include "tarvo_intf.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace aurivo::cli {
namespace {

// Example: 55 % fills 55 * 40 / 100 = 22 of the 40 cells with '#'. The leading \r redraws the bar
// over the same line.
void DrawBar(int percent) {
    constexpr int width = 40;
    const int filled = percent * width / 100;
    char bar[width + 1];
    for (int n = 0; n < width; ++n) bar[n] = n < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r  [%s] %3d %%", bar, percent);
    std::fflush(stderr);
}

bool Interactive() {
    // isatty is asked once; the static keeps the answer for every later call.
    static const bool tty = ::isatty(STDERR_FILENO) != 0;
    return tty;
}

// Progress values draw the bar only on a terminal, so redirected output gets no bar. Errors and
// strange states are printed on a line of their own, and the stop flag is never set.
void OnState(int32_t* value, int32_t* kind, const char* text, uint8_t* /*stop*/) {
    if (*kind == TARVO_MSG_PROGRESS) {
        if (!Interactive()) return;
        DrawBar(*value);
    } else if (*kind == TARVO_MSG_ERROR || *kind == TARVO_MSG_STRANGE) {
        std::fprintf(stderr, "\n  %s: %s\n", *kind == TARVO_MSG_ERROR ? "ERROR" : "STRANGE", text);
    }
}

} // namespace

int RunDemo(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the solver on the sample room at 50, 100, 200 and 500 Hz, without a "
                       "project, and prints a table."));
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("demo"), arguments, 0, exit)) return exit;
    bool loaded = false;
    try {
        loaded = LoadTarvoLib();
    } catch (const std::exception& e) {
        PrintError(QString::fromStdString(e.what()));
        return kFailed;
    }
    if (!loaded) {
        PrintError(QStringLiteral("Cannot Load Tarvo Lib (%1)").arg(TarvoLibError()));
        return kFailed;
    }
    const sample::Room room;
    iVorda* solver = VordaCreateProc()();
    if (solver == nullptr) {
        PrintError(QStringLiteral("cannot create the solver"));
        return kFailed;
    }
    char version[TARVO_TEXT_SIZE];
    int32_t a, b, c;
    VordaVersionProc()(version, &a, &b, &c);
    std::printf("%s\n", version);
    std::printf("Sample room %d x %d x %d cells of %.0f cm, driver at (%d, %d, %d), "
                "microphone at (10, 30, 25)\n",
                room.X1, room.X2, room.X3, static_cast<double>(room.cell) * 100, room.driver.x1,
                room.driver.x2, room.driver.x3);
    solver->SetOnChangeState(OnState);
    if (!sample::Configure(solver, room)) {
        char error[TARVO_TEXT_SIZE];
        solver->GetErrorText(error);
        std::fprintf(stderr, "aurivo-cli: %s\n", error);
        solver->Release();
        return 1;
    }
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    std::vector<float> spl(static_cast<std::size_t>(room.half_cells()));
    std::vector<float> phase(spl.size());
    // Index of the microphone (10, 30, 25) in the halved SPL grid: each coordinate is divided by 2
    // and laid out with x slowest and z fastest, in planes of X2/2 by X3/2.
    const auto mic =
        static_cast<std::size_t>(((10 / 2) * (room.X2 / 2) + 30 / 2) * (room.X3 / 2) + 25 / 2);

    std::printf("%10s %10s %10s %12s %10s %8s\n", "Freq, Hz", "SPL, dB", "Phase, deg", "|Z|, ohm",
                "arg Z, deg", "Time, s");
    int status = 0;
    for (const float freq : {50.0f, 100.0f, 200.0f, 500.0f}) {
        // Each frequency is a fresh task on the same configured solver, with the same time window,
        // Eo and Rg.
        solver->ResetSolver();
        solver->SetTask(room.time_start, room.time_stop, freq, room.Eo, room.Rg, 0, 100,
                        sample::Switches(false, true, true));
        const auto start = std::chrono::steady_clock::now();
        const int32_t rc = solver->StartSimulation(pressure.data(), spl.data(), phase.data());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Erases the progress bar with 60 spaces before the row goes to stdout.
        if (Interactive()) std::fprintf(stderr, "\r%60s\r", "");
        // The first failing frequency ends the loop with status 1; rows already printed stay.
        if (rc != 0) {
            char error[TARVO_TEXT_SIZE];
            solver->GetErrorText(error);
            std::fprintf(stderr, "aurivo-cli: run at %.1f Hz failed: %s\n",
                         static_cast<double>(freq), error);
            status = 1;
            break;
        }
        float z = 0, z_phase = 0;
        solver->GetImpedance(&z, &z_phase);
        std::printf("%10.1f %10.2f %10.2f %12.3f %10.2f %8.2f\n", static_cast<double>(freq),
                    static_cast<double>(spl[mic]), static_cast<double>(phase[mic]),
                    static_cast<double>(z), static_cast<double>(z_phase), seconds);
        std::fflush(stdout);
    }
    // Reached both after all four frequencies and after a failure broke off the loop.
    solver->deInit();
    solver->Release();
    return status;
}

} // namespace aurivo::cli
