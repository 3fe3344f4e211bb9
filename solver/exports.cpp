// The flat C entry points. Each wrapper forwards to the interface slot; no
// exception leaves the library.
#include "tarvo.h"
#include "vorda.h"

#include <cstdio>
#include <new>

using tarvo::Vorda;

namespace {
// Runs body and returns its value, or failure when anything is thrown; R is deduced from failure,
// so a bare -1 makes R int and the slot's int32_t result converts to it. Being noexcept, the
// wrapper itself never lets an exception cross the C boundary.
template <typename R, typename F> R Guard(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
// The void form for slots without a result: an exception is swallowed and the caller gets no sign
// that the call failed.
template <typename F> void GuardVoid(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}
} // namespace

extern "C" {

// With the nothrow form an allocation failure yields nullptr rather than an exception, and the
// Guard turns anything thrown by Vorda's constructor into nullptr as well; the client must check
// the result before passing it to the other entry points.
TARVO_API iVorda* TARVO_CALL VordaCreate(void) {
    return Guard<iVorda*>(nullptr, [] { return static_cast<iVorda*>(new (std::nothrow) Vorda()); });
}

// Deleting a null pointer is a no-op in C++, so VordaDelete(nullptr) does nothing.
TARVO_API void TARVO_CALL VordaDelete(iVorda* obj) {
    // The object's arrays go with it: a client that forgot deInit leaks nothing.
    GuardVoid([&] { delete obj; });
}

// Each number pointer is optional and filled independently; text may also be null, in which case
// only the numbers are written and 0 is returned.
TARVO_API int32_t TARVO_CALL VordaVersion(char* text, int32_t* a, int32_t* b, int32_t* c) {
    if (a) *a = 0;
    if (b) *b = 1;
    if (c) *c = 0;
    if (text == nullptr) return 0;
    // snprintf never writes past TARVO_TEXT_SIZE bytes and always terminates the string when the
    // size is positive.
    const int n = std::snprintf(text, TARVO_TEXT_SIZE,
                                "Tarvo Lib CPU version %i.%i.037 (Aurivo solver, OpenMP)", 1, 0);
    // snprintf returns the length the whole text would have had, so the result is clamped to what
    // was stored: a 70-character text in a 64-byte buffer returns 63, and an encoding error
    // (negative n) returns 0.
    return n < 0 ? 0 : (n < TARVO_TEXT_SIZE ? n : TARVO_TEXT_SIZE - 1);
}

TARVO_API int32_t TARVO_CALL SetOnChangeState(OnChangeState callback, iVorda* obj) {
    // The lambdas capture the arguments by reference and pass them unchanged; every int32_t slot
    // reports -1 when the slot throws, on top of whatever error codes the slot itself returns.
    return Guard(-1, [&] { return obj->SetOnChangeState(callback); });
}
TARVO_API int32_t TARVO_CALL VordaInit(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                                       float reserved, iVorda* obj) {
    return Guard(-1, [&] { return obj->Init(X1, X2, X3, num_grid_size, reserved); });
}
TARVO_API int32_t TARVO_CALL VordadeInit(iVorda* obj) {
    return Guard(-1, [&] { return obj->deInit(); });
}
TARVO_API int32_t TARVO_CALL VordaResetSolver(iVorda* obj) {
    return Guard(-1, [&] { return obj->ResetSolver(); });
}
TARVO_API void TARVO_CALL VordaGetDimentions(int32_t* X1, int32_t* X2, int32_t* X3, iVorda* obj) {
    GuardVoid([&] { obj->GetDimentions(X1, X2, X3); });
}
TARVO_API void TARVO_CALL VordaGetDriverDataFromTS(DriverParameters* driver, iVorda* obj) {
    GuardVoid([&] { obj->GetDriverDataFromTS(driver); });
}
TARVO_API void TARVO_CALL VordaSetSideWallReflection(float r1, float r2, float r3, float r4,
                                                     float r5, float r6, iVorda* obj) {
    GuardVoid([&] { obj->SetSideWallReflection(r1, r2, r3, r4, r5, r6); });
}
TARVO_API void TARVO_CALL VordaGetSideWallReflection(float* r1, float* r2, float* r3, float* r4,
                                                     float* r5, float* r6, iVorda* obj) {
    GuardVoid([&] { obj->GetSideWallReflection(r1, r2, r3, r4, r5, r6); });
}
TARVO_API void TARVO_CALL VordaSetSymmetry(uint32_t symmetry, iVorda* obj) {
    GuardVoid([&] { obj->SetSymmetry(symmetry); });
}
TARVO_API void TARVO_CALL VordaGetSymmetry(uint8_t* symmetry, iVorda* obj) {
    GuardVoid([&] { obj->GetSymmetry(symmetry); });
}
TARVO_API void TARVO_CALL VordaSetDriverParameters(float Re, float Sd, float Fs, float Vas,
                                                   float Qes, float Qms, float Le, int32_t x1,
                                                   int32_t x2, int32_t x3, float Mms, float Cms,
                                                   float Rms, float BL, float Radius, iVorda* obj) {
    GuardVoid([&] {
        obj->SetDriverParameters(Re, Sd, Fs, Vas, Qes, Qms, Le, x1, x2, x3, Mms, Cms, Rms, BL,
                                 Radius);
    });
}
TARVO_API void TARVO_CALL VordaGetDriverParameters(DriverParameters* driver, iVorda* obj) {
    GuardVoid([&] { obj->GetDriverParameters(driver); });
}
TARVO_API void TARVO_CALL VordaSetWalls(const uint8_t* walls, iVorda* obj) {
    GuardVoid([&] { obj->SetWalls(walls); });
}
TARVO_API void TARVO_CALL VordaGetWalls(uint8_t* walls, iVorda* obj) {
    GuardVoid([&] { obj->GetWalls(walls); });
}
TARVO_API void TARVO_CALL VordaSetTask(float time_start, float time_stop, float frequency, float Eo,
                                       float Rg, uint32_t trace_word, int32_t progress_step,
                                       uint32_t switches_word, iVorda* obj) {
    GuardVoid([&] {
        obj->SetTask(time_start, time_stop, frequency, Eo, Rg, trace_word, progress_step,
                     switches_word);
    });
}
TARVO_API void TARVO_CALL VordaGetTask(Task* task, iVorda* obj) {
    GuardVoid([&] { obj->GetTask(task); });
}
TARVO_API int32_t TARVO_CALL VordaStartSimulation(float* pressure, float* SPL, float* phase,
                                                  iVorda* obj) {
    return Guard(-1, [&] { return obj->StartSimulation(pressure, SPL, phase); });
}

// The slots from here on exist only on the concrete Vorda, not on iVorda, so each one casts first;
// an object of any other iVorda implementation gets -1 without a call.
TARVO_API int32_t TARVO_CALL VordaSetThreads(int32_t threads, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->SetThreads(threads) : -1;
    });
}

TARVO_API int32_t TARVO_CALL VordaSetFaceWalls(const float* r6, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->SetFaceWalls(r6) : -1;
    });
}
TARVO_API int32_t TARVO_CALL VordaGetFaceWalls(float* r6, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->GetFaceWalls(r6) : -1;
    });
}

// A null change is refused with -1 here, before the slot is reached.
TARVO_API int32_t TARVO_CALL VordaGetSettleChange(float* change, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr && change != nullptr ? vorda->GetSettleChange(change) : -1;
    });
}

// All arguments, including the deliver callback and its user pointer, go to the slot as given;
// ended and simulated are output pointers that the slot fills.
TARVO_API int32_t TARVO_CALL VordaStartBroadband(const float* frequencies, int32_t count,
                                                 float max_time, OnBroadbandResult deliver,
                                                 void* user, int32_t* ended, float* simulated,
                                                 iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->StartBroadband(frequencies, count, max_time, deliver, user,
                                                        ended, simulated)
                                : -1;
    });
}

// Same cast-and-forward pattern as the calls above: the slab arguments go to InitSlab as given,
// and a failed cast or a thrown exception both yield -1.
TARVO_API int32_t TARVO_CALL VordaInitSlab(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                                           int32_t first, int32_t end, int32_t halo, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->InitSlab(X1, X2, X3, num_grid_size, first, end, halo) : -1;
    });
}
TARVO_API int32_t TARVO_CALL VordaSetSlabLink(const TarvoSlabLink* link, iVorda* obj) {
    return Guard(-1, [&] {
        auto* vorda = dynamic_cast<Vorda*>(obj);
        return vorda != nullptr ? vorda->SetSlabLink(link) : -1;
    });
}

} // extern "C"
