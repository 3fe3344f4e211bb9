/*
 * tarvo: finite-difference time-domain solver for one loudspeaker driver in a
 * closed room of cubic cells.
 *
 * The library exports a factory, a release function, a version query, the
 * setter of the state callback and one flat wrapper per interface operation
 * (the object is always the last argument of a wrapper). C++ clients may also
 * call the operations through the abstract class iVorda, whose virtual slots
 * keep a fixed order so a client can use the table of virtual operations
 * without this declaration.
 *
 * Threads: one object is used by one thread at a time. The state callback is
 * called synchronously on the thread that called the operation.
 *
 * Grid: X1 x X2 x X3 cells, cell (i, j, k) at index (i*X2 + j)*X3 + k of every
 * full-resolution array; half resolution X1/2 x X2/2 x X3/2 in the same order,
 * half cell (i, j, k) standing for full cell (2i, 2j, 2k).
 *
 * Environment settings:
 *   TARVO_WALLS_BMP    file of the diagnostic wall picture, read at every run
 *                      (default $XDG_CACHE_HOME/aurivo/walls.bmp or ~/.cache/aurivo/walls.bmp)
 *   TARVO_SKIP_PAUSES  "1": skip the pauses that follow check messages (tests);
 *                      read once per process
 *   OMP_NUM_THREADS    threads of the time loop (default: all cores)
 */
#ifndef TARVO_H
#define TARVO_H

#include <stdint.h>

#if defined(_WIN32)
#define TARVO_CALL __stdcall
#if defined(TARVO_BUILDING)
#define TARVO_API __declspec(dllexport)
#else
#define TARVO_API __declspec(dllimport)
#endif
#else
#define TARVO_CALL
#define TARVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Message kinds of the state callback. */
enum {
    TARVO_MSG_PROGRESS = 0, /* value = percent done */
    TARVO_MSG_TRACE = 1,    /* only with the task's trace switch on */
    TARVO_MSG_STRANGE = 2,  /* a driver value is valid but implausible */
    TARVO_MSG_CUDA = 3,     /* never sent by this library */
    TARVO_MSG_ERROR = 1000
};

/* Length of the error text and of every message buffer, NUL included. */
#define TARVO_TEXT_SIZE 200

/*
 * State callback. value: percent for PROGRESS, 0 otherwise; kind: message kind;
 * text: at most 199 characters; stop: set non-zero to ask a running
 * StartSimulation to stop (read right after PROGRESS messages only).
 */
typedef void(TARVO_CALL* OnChangeState)(int32_t* value, int32_t* kind, const char* text,
                                        uint8_t* stop);

/* Driver record, 60 bytes. Units: ohm, m^2, Hz, litre, -, -, H, cells, then kg,
 * m/N, N*s/m, T*m and cm for the derived values. */
typedef struct DriverParameters {
    float Re;
    float Sd;
    float Fs;
    float Vas;
    float Qes;
    float Qms;
    float Le;
    int32_t x1; /* axis-1 index of the diaphragm plane */
    int32_t x2; /* axis-2 index of the diaphragm centre */
    int32_t x3; /* axis-3 index of the diaphragm centre */
    float Mms;
    float Cms;
    float Rms;
    float BL;
    float Radius;
} DriverParameters;

/* Job of one run, 32 bytes. Switch bytes: 0 off, anything else on. */
typedef struct Task {
    float time_start; /* s, start of the averaging window */
    float time_stop;  /* s, simulated time */
    float frequency;  /* Hz */
    float Eo;         /* V r.m.s. */
    float Rg;         /* ohm */
    uint8_t trace;
    uint8_t reserved_a[3];
    int32_t progress_step; /* time steps between PROGRESS messages; below 1 counts as 1 */
    uint8_t compensate_phase;
    uint8_t down_sample_SPL;   /* non-zero: SPL output at half resolution */
    uint8_t down_sample_phase; /* non-zero: phase output at half resolution */
    uint8_t reserved_b;
} Task;

#ifdef __cplusplus
} /* extern "C" */

class iVorda {
public:
    /* slot 0: -1 for a null callback (which is stored all the same) */
    virtual int32_t TARVO_CALL SetOnChangeState(OnChangeState callback) = 0;
    /* slot 1: destroys the object */
    virtual void TARVO_CALL Release() = 0;
    /* slot 2: grid and arrays; reserved is ignored */
    virtual int32_t TARVO_CALL Init(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                                    float reserved) = 0;
    /* slot 3 */
    virtual int32_t TARVO_CALL deInit() = 0;
    /* slot 4: zeroes the pressure, the quadrature sums and the impedance sums */
    virtual int32_t TARVO_CALL ResetSolver() = 0;
    /* slot 5 */
    virtual void TARVO_CALL GetDimentions(int32_t* X1, int32_t* X2, int32_t* X3) = 0;
    /* slot 6: derives Mms, Cms, Rms, BL and Radius in place */
    virtual void TARVO_CALL GetDriverDataFromTS(DriverParameters* driver) = 0;
    /* slot 7: faces x1-min, x1-max, x2-min, x2-max, x3-min, x3-max */
    virtual void TARVO_CALL SetSideWallReflection(float r1, float r2, float r3, float r4, float r5,
                                                  float r6) = 0;
    /* slot 8 */
    virtual void TARVO_CALL GetSideWallReflection(float* r1, float* r2, float* r3, float* r4,
                                                  float* r5, float* r6) = 0;
    /* slot 9: only the low byte of the word counts */
    virtual void TARVO_CALL SetSymmetry(uint32_t symmetry) = 0;
    /* slot 10 */
    virtual void TARVO_CALL GetSymmetry(uint8_t* symmetry) = 0;
    /* slot 11: checks (messages only) and stores all 15 values */
    virtual void TARVO_CALL SetDriverParameters(float Re, float Sd, float Fs, float Vas, float Qes,
                                                float Qms, float Le, int32_t x1, int32_t x2,
                                                int32_t x3, float Mms, float Cms, float Rms,
                                                float BL, float Radius) = 0;
    /* slot 12 */
    virtual void TARVO_CALL GetDriverParameters(DriverParameters* driver) = 0;
    /* slot 13: N bytes, each 0 or 1 */
    virtual void TARVO_CALL SetWalls(const uint8_t* walls) = 0;
    /* slot 14: N bytes */
    virtual void TARVO_CALL GetWalls(uint8_t* walls) = 0;
    /* slot 15: word 5 low byte = trace; word 7 bytes 0..2 = compensate_phase,
     * down_sample_SPL, down_sample_phase */
    virtual void TARVO_CALL SetTask(float time_start, float time_stop, float frequency, float Eo,
                                    float Rg, uint32_t trace_word, int32_t progress_step,
                                    uint32_t switches_word) = 0;
    /* slot 16: leaves the padding bytes of the record untouched */
    virtual void TARVO_CALL GetTask(Task* task) = 0;
    /* slot 17: pressure N floats; SPL and phase Nh floats when down-sampled
     * (null skips them), N floats otherwise */
    virtual int32_t TARVO_CALL StartSimulation(float* pressure, float* SPL, float* phase) = 0;
    /* slot 18: buffer of at least TARVO_TEXT_SIZE bytes */
    virtual void TARVO_CALL GetErrorText(char* text) = 0;
    /* slot 19: ohms and degrees over the last run */
    virtual void TARVO_CALL GetImpedance(float* magnitude, float* phase) = 0;
    /* slots 20 and 21: energetic mean of the SPL samples along an arc around the
     * diaphragm centre, in dB: 10*log10(mean(10^(v/10))); radius in cells,
     * angle in degrees */
    virtual int32_t TARVO_CALL VerticalCircleEmissionXZ(float* level, float radius,
                                                        float angle) = 0;
    virtual int32_t TARVO_CALL VerticalCircleEmissionXY(float* level, float radius,
                                                        float angle) = 0;
    /* slot 22 */
    virtual ~iVorda() = default;
};
typedef iVorda* TarvoHandle;
extern "C" {
#else
typedef struct iVorda iVorda; /* opaque in C; the first word is the table of operations */
typedef iVorda* TarvoHandle;
#endif

/* Exported functions. The object is the last argument of every wrapper. */
TARVO_API iVorda* TARVO_CALL VordaCreate(void);
/* Frees the object, arrays included. */
TARVO_API void TARVO_CALL VordaDelete(iVorda* obj);
/* a = 0, b = 1, c = 0; text of at least TARVO_TEXT_SIZE bytes; returns its length */
TARVO_API int32_t TARVO_CALL VordaVersion(char* text, int32_t* a, int32_t* b, int32_t* c);
TARVO_API int32_t TARVO_CALL SetOnChangeState(OnChangeState callback, iVorda* obj);
TARVO_API int32_t TARVO_CALL VordaInit(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                                       float reserved, iVorda* obj);
TARVO_API int32_t TARVO_CALL VordadeInit(iVorda* obj);
TARVO_API int32_t TARVO_CALL VordaResetSolver(iVorda* obj);
TARVO_API void TARVO_CALL VordaGetDimentions(int32_t* X1, int32_t* X2, int32_t* X3, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetDriverDataFromTS(DriverParameters* driver, iVorda* obj);
TARVO_API void TARVO_CALL VordaSetSideWallReflection(float r1, float r2, float r3, float r4,
                                                     float r5, float r6, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetSideWallReflection(float* r1, float* r2, float* r3, float* r4,
                                                     float* r5, float* r6, iVorda* obj);
TARVO_API void TARVO_CALL VordaSetSymmetry(uint32_t symmetry, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetSymmetry(uint8_t* symmetry, iVorda* obj);
TARVO_API void TARVO_CALL VordaSetDriverParameters(float Re, float Sd, float Fs, float Vas,
                                                   float Qes, float Qms, float Le, int32_t x1,
                                                   int32_t x2, int32_t x3, float Mms, float Cms,
                                                   float Rms, float BL, float Radius, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetDriverParameters(DriverParameters* driver, iVorda* obj);
TARVO_API void TARVO_CALL VordaSetWalls(const uint8_t* walls, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetWalls(uint8_t* walls, iVorda* obj);
TARVO_API void TARVO_CALL VordaSetTask(float time_start, float time_stop, float frequency, float Eo,
                                       float Rg, uint32_t trace_word, int32_t progress_step,
                                       uint32_t switches_word, iVorda* obj);
TARVO_API void TARVO_CALL VordaGetTask(Task* task, iVorda* obj);
TARVO_API int32_t TARVO_CALL VordaStartSimulation(float* pressure, float* SPL, float* phase,
                                                  iVorda* obj);

/* Beyond the operations of iVorda (no slot; a client finds it by name and may
 * do without). */
/* Threads of the time loop of the object's later runs: 1 to 1024, or 0 for the
 * default (OMP_NUM_THREADS, else all cores). The results are the same bits with
 * any count. Returns 0, or -1 (the setting unchanged) for a count outside the
 * range or a null object. */
TARVO_API int32_t TARVO_CALL VordaSetThreads(int32_t threads, iVorda* obj);

/* Walls on the six faces of the grid for the object's later runs, in the order
 * x1 low, x1 high, x2 low, x2 high, x3 low, x3 high: each the reflection
 * factor of the face for a plane wave at normal incidence (low frequency),
 * 0 to 1. 0 leaves the face absorbing (the default, as without this call);
 * 1 makes it rigid: every face cell takes the new value of its inner
 * neighbour. Between the two, every face cell takes
 *     p_b' = (1 - w) (p_b + S (p_i - p_b)) + w p_i'
 * (p_i the inner neighbour, ' the new time level, S the Courant number) with
 * w = 2 S R / (1 - R + 2 S R), which reflects R. On a wall face the edges take
 * the same rule, in place of the coefficients of SetSideWallReflection.
 * Returns 0, or -1 (nothing changed) for a null array, a null object or a
 * value outside 0 to 1. */
TARVO_API int32_t TARVO_CALL VordaSetFaceWalls(const float* r6, iVorda* obj);
/* The six values of the last VordaSetFaceWalls (zeros before one). Returns 0,
 * or -1 for a null array or object. */
TARVO_API int32_t TARVO_CALL VordaGetFaceWalls(float* r6, iVorda* obj);

/* Whether the last StartSimulation had settled: *change receives
 * max(|Z1 - Z0|, |Z - Z1|) / |Z1|, Z1 the driver's complex impedance over the
 * run's last period of the task's frequency, Z0 over the period before and Z
 * the impedance StartSimulation gives (taken over the whole run). Returns 0,
 * 1 when the run was shorter than two periods (nothing is measured; *change
 * unchanged), or -1 for a null pointer or object. Reads only what the run
 * computed anyway: no result changes. */
TARVO_API int32_t TARVO_CALL VordaGetSettleChange(float* change, iVorda* obj);

/* Receives one frequency of a broadband run: index into the plan, the
 * frequency, the half-resolution fields (Nh floats each: the pressure of the
 * steady-state wave at t = 0, SPL in dB, phase in degrees, with the
 * conventions of StartSimulation's down-sampled outputs) and the impedance in
 * ohm and degrees. The arrays are valid during the call only. Return 0 to go
 * on, anything else to stop delivering. */
typedef int32_t(TARVO_CALL* OnBroadbandResult)(void* user, int32_t index, float frequency,
                                               const float* pressure, const float* spl,
                                               const float* phase, float impedance_magnitude,
                                               float impedance_phase);

/* Broadband run: one simulation for `count` frequencies (Hz, positive) instead
 * of one per frequency. Uses the grid, walls, driver and task of the object
 * (Eo, Rg, compensate_phase, trace, progress_step; the time window and the
 * task's frequency are not used) and starts, like StartSimulation, from the
 * state ResetSolver leaves. The diaphragm is driven by a Gaussian voltage
 * pulse of peak 1.41 * Eo whose spectrum is 20 dB below its peak at the
 * highest frequency; running DFT sums of the half-resolution pressure, the
 * drive voltage and the driver's voltage and current are taken at least four
 * times per period of the highest frequency, and every result is scaled to
 * the sine of amplitude 1.41 * Eo that StartSimulation applies. The run ends
 * when the field energy and the current have stayed 80 dB below their peaks
 * for a period of the lowest frequency after the pulse (*ended = 1), or at
 * max_time seconds of simulated time (0: 30 periods of the lowest frequency,
 * at least 0.5 s; *ended = 2); a stop request ends it without results
 * (*ended = 0). *simulated receives the simulated time. Memory: 8 bytes per
 * frequency per half cell. Returns 0, or -1 with the error text set. */
TARVO_API int32_t TARVO_CALL VordaStartBroadband(const float* frequencies, int32_t count,
                                                 float max_time, OnBroadbandResult deliver,
                                                 void* user, int32_t* ended, float* simulated,
                                                 iVorda* obj);

/* A grid divided into slabs of planes along x1, each run by its own solver
 * object (one per process of a cluster job, say): an object holds its slab and
 * one plane of each neighbouring slab (its halo planes). The library moves no
 * data between objects; the caller's link does, every step. Every function
 * returns 0 on success. */
typedef struct TarvoSlabLink {
    void* user;
    /* Sends the slab's first and last planes (count floats each: one plane,
     * or the halo's width of planes) to the slabs before and after it, and
     * receives theirs into halo_before and halo_after. A side without a
     * neighbour is null. May return before the transfer is over; wait ends
     * it (a slab may post twice, once per pressure level, before it waits). */
    int32_t(TARVO_CALL* post)(void* user, const float* first, const float* last, float* halo_before,
                              float* halo_after, int64_t count);
    int32_t(TARVO_CALL* wait)(void* user);
    /* Before the run and at every progress step, with every slab: this slab's
     * stop request (0 or 1) in; out the verdict of all slabs (1 when any asks
     * to stop, else 0), or a negative value when they cannot be asked. */
    int32_t(TARVO_CALL* agree)(void* user, int32_t stop);
    /* Broadband runs only (may be null otherwise): with every slab, each of
     * the count values replaced by its sum over the slabs. */
    int32_t(TARVO_CALL* sum)(void* user, double* values, int32_t count);
} TarvoSlabLink;

/* Init for a slab of an X1 x X2 x X3 grid: the planes first .. end - 1 (first
 * even, end even, at least 6 planes; the whole grid is 0, X1), plus `halo`
 * planes of each neighbouring slab (1 to 64; a neighbour's halo must stay
 * clear of the end planes 0, 1, X1 - 2, X1 - 1). With one halo plane the
 * slabs exchange their boundary planes every step; with h planes, a slab
 * run by one thread exchanges h planes of both pressure levels every h
 * steps and updates the halo planes itself in between (the driver's planes
 * must then lie h planes or more inside their slab). Afterwards SetWalls and
 * GetWalls take the planes max(first - halo, 0) .. min(end + halo, X1) - 1 only; StartSimulation
 * runs the slab together with the other slabs (a link is needed unless the slab is the whole grid),
 * writes the pressure of the planes first .. end - 1 and SPL and phase of the half planes first / 2
 * .. end / 2 - 1 (the task's down-sample switches must be on), bit for bit the values of the
 * undivided grid's run there; the impedance is the run's on the slab that holds the driver's planes
 * x1 - 1 .. x1 + 1, which must not be divided. VordaStartBroadband runs a slab too (its link needs
 * `sum`) and delivers each frequency's fields of the slab's half planes. The circle readings refuse
 * on a slab. Returns 0, or -1 with the error text set. */
TARVO_API int32_t TARVO_CALL VordaInitSlab(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                                           int32_t first, int32_t end, int32_t halo, iVorda* obj);
/* The link of the object's later slab runs (copied; null removes it).
 * Returns 0, or -1 for a link without its three functions or a null object. */
TARVO_API int32_t TARVO_CALL VordaSetSlabLink(const TarvoSlabLink* link, iVorda* obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The records cross the library boundary as blocks: their layout is fixed. */
#ifdef __cplusplus
#include <cstddef>
#define TARVO_STATIC_ASSERT static_assert
#else
#include <stddef.h>
#define TARVO_STATIC_ASSERT _Static_assert
#endif
TARVO_STATIC_ASSERT(sizeof(DriverParameters) == 60, "DriverParameters is 60 bytes");
TARVO_STATIC_ASSERT(offsetof(DriverParameters, Le) == 24, "Le at 24");
TARVO_STATIC_ASSERT(offsetof(DriverParameters, x1) == 28, "x1 at 28");
TARVO_STATIC_ASSERT(offsetof(DriverParameters, Mms) == 40, "Mms at 40");
TARVO_STATIC_ASSERT(offsetof(DriverParameters, Radius) == 56, "Radius at 56");
TARVO_STATIC_ASSERT(sizeof(Task) == 32, "Task is 32 bytes");
TARVO_STATIC_ASSERT(offsetof(Task, trace) == 20, "trace at 20");
TARVO_STATIC_ASSERT(offsetof(Task, progress_step) == 24, "progress_step at 24");
TARVO_STATIC_ASSERT(offsetof(Task, compensate_phase) == 28, "compensate_phase at 28");
TARVO_STATIC_ASSERT(offsetof(Task, down_sample_phase) == 30, "down_sample_phase at 30");
#undef TARVO_STATIC_ASSERT

#endif /* TARVO_H */
