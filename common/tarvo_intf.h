// Binding of the solver library: loaded at run time from the program's own
// folder, never linked. Keeps the three entry points the program needs for the
// life of the process.
#pragma once

#include "tarvo.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace aurivo {

// The library was found but lacks an entry point: a broken installation, not
// bad user input. Its text starts with "Assertion failure".
class TarvoLibBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using VordaCreateFn = iVorda*(TARVO_CALL*)();
using VordaDeleteFn = void(TARVO_CALL*)(iVorda*);
using VordaVersionFn = int32_t(TARVO_CALL*)(char*, int32_t*, int32_t*, int32_t*);
using VordaSetThreadsFn = int32_t(TARVO_CALL*)(int32_t, iVorda*);
using VordaSetFaceWallsFn = int32_t(TARVO_CALL*)(const float*, iVorda*);
using VordaInitSlabFn = int32_t(TARVO_CALL*)(int32_t, int32_t, int32_t, float, int32_t, int32_t,
                                             int32_t, iVorda*);
using VordaSetSlabLinkFn = int32_t(TARVO_CALL*)(const TarvoSlabLink*, iVorda*);
using VordaGetSettleChangeFn = int32_t(TARVO_CALL*)(float*, iVorda*);
using VordaStartBroadbandFn = int32_t(TARVO_CALL*)(const float*, int32_t, float, OnBroadbandResult,
                                                   void*, int32_t*, float*, iVorda*);

// File name of the solver library on this platform ("libtarvo.so" on Linux).
QString TarvoLibFileName();
// The folder of the running program.
QString ProgramFolder();

// Loads the library from the program's folder once; true when it is loaded and
// its entry points were found. A library without one of them throws
// TarvoLibBroken. A failed load can be retried.
bool LoadTarvoLib();
// The same for a library at an explicit path (tests, other layouts).
bool LoadTarvoLibFrom(const QString& path);
// Why the last load failed (empty after a successful one).
QString TarvoLibError();
void FreeTarvoLib();
bool TarvoLibLoaded();

VordaCreateFn VordaCreateProc();
VordaDeleteFn VordaDeleteProc();
VordaVersionFn VordaVersionProc();
// Entry points beyond the three: null when the library has none.
VordaSetThreadsFn VordaSetThreadsProc();
VordaStartBroadbandFn VordaStartBroadbandProc();
VordaSetFaceWallsFn VordaSetFaceWallsProc();
VordaInitSlabFn VordaInitSlabProc();
VordaSetSlabLinkFn VordaSetSlabLinkProc();
VordaGetSettleChangeFn VordaGetSettleChangeProc();

// How far the last StartSimulation of `solver` was from settled
// (VordaGetSettleChange): infinite for a run shorter than two periods, NaN
// when the library cannot say.
float SettleChangeOf(iVorda* solver);

// A text of the solver: its letters beyond ASCII are Windows-1251 (Cyrillic).
QString SolverText(const char* text);

// "PROGRESS", "TRACE", "STRANGE", "CUDA", "ERROR", or "???".
QString MessageKindName(int32_t kind);

// The solver's state callback: keeps the text as the run controller's state
// text, posts the report to the controller's thread and answers its stop flag.
void TARVO_CALL TarvoStateCallback(int32_t* value, int32_t* kind, const char* text, uint8_t* stop);

} // namespace aurivo
