// Lifecycle, set-up and simple accessors of the solver object.
#include "vorda.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarvo {

// The task starts with tracing off, progress every 100 steps, no phase compensation and both
// down-sample switches set. With those switches set, StartSimulation accepts a null SPL or phase
// buffer until SetTask clears them.
Vorda::Vorda() {
    task_.trace = 0;
    task_.progress_step = 100;
    task_.compensate_phase = 0;
    task_.down_sample_SPL = 1;
    task_.down_sample_phase = 1;
}

// Releases the seven arrays through deInit.
Vorda::~Vorda() {
    deInit();
}

// Formats into a buffer of TARVO_TEXT_SIZE bytes. vsnprintf truncates a longer message and still
// ends it with a terminator, so copying the whole buffer leaves a terminated text for
// GetErrorText. The ERROR is then sent through the callback.
void Vorda::Fail(uint8_t* stop, const char* format, ...) {
    char text[TARVO_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::memcpy(error_text_, text, sizeof text);
    Reporter(callback_, stop).sendText(TARVO_MSG_ERROR, 0, text);
}

// Returns before any formatting when tracing is off. Unlike Fail, it never touches error_text_.
void Vorda::Trace(uint8_t* stop, const char* format, ...) {
    if (task_.trace == 0) return;
    char text[TARVO_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Reporter(callback_, stop).sendText(TARVO_MSG_TRACE, 0, text);
}

// initialised() looks only at pressure_b_, so a slab whose pressure_a_ has been let go still
// counts as set up. ResetSolver allocates pressure_a_ again.
bool Vorda::RequireArrays(const char* operation, uint8_t* stop) {
    if (initialised()) return true;
    Fail(stop, "Error: %s called before a successful Init", operation);
    return false;
}

// A null callback is still stored, replacing any earlier one; the -1 only reports that it was
// null.
int32_t Vorda::SetOnChangeState(OnChangeState callback) {
    callback_ = callback;
    return callback == nullptr ? -1 : 0;
}

// Deletes the object itself, so the caller must not use the pointer after this call.
void Vorda::Release() {
    delete this;
}

// The fifth argument is ignored. A whole-grid Init is Allocate over planes 0 to X1 with a halo of
// 1.
int32_t Vorda::Init(int32_t X1, int32_t X2, int32_t X3, float num_grid_size, float /*reserved*/) {
    uint8_t stop = 0;
    Trace(&stop, "Init called with X1=%i  X2=%i  X3=%i  ", X1, X2, X3);
    return Allocate(X1, X2, X3, num_grid_size, 0, X1, 1);
}

// Bounds of first == 0 and end == X1 mean the whole grid: no slab rules apply and the halo is
// forced to 1. Example: X1 = 40, first = 10, end = 20, halo = 4 passes every test. Both bounds are
// even, the slab has 10 planes, 10 - 4 = 6 is at least 2, and 20 + 4 = 24 is at most 38.
int32_t Vorda::InitSlab(int32_t X1, int32_t X2, int32_t X3, float num_grid_size, int32_t first,
                        int32_t end, int32_t halo) {
    uint8_t stop = 0;
    const bool whole = first == 0 && end == X1;
    // Even bounds keep first/2 and end/2 exact, so the slab's half-grid planes (end/2 - first/2 of
    // them) line up with its own planes.
    if (!whole && (first < 0 || end > X1 || first % 2 != 0 || end % 2 != 0 || end - first < 6)) {
        Fail(&stop,
             "Error: a slab must be an even number of planes from 6 up, starting on an even "
             "plane inside the grid: first=%i end=%i X1=%i",
             first, end, X1);
        return -1;
    }
    // A neighbour's halo must lie inside its slab, clear of the end planes 0, 1,
    // X1 - 2 and X1 - 1.
    const bool halo_fits = halo >= 1 && halo <= 64 && (first == 0 || first - halo >= 2) &&
                           (end == X1 || end + halo <= X1 - 2);
    // A halo must be 1 to 64 planes. The test is skipped for the whole grid, where the halo
    // argument is ignored.
    if (!whole && !halo_fits) {
        Fail(&stop, "Error: a halo of %i planes does not fit beside the slab %i-%i of %i planes",
             halo, first, end - 1, X1);
        return -1;
    }
    return Allocate(X1, X2, X3, num_grid_size, first, end, whole ? 1 : halo);
}

// Null clears the link to an empty record. A link that lacks post, wait or agree is refused and
// the old link is kept.
int32_t Vorda::SetSlabLink(const TarvoSlabLink* link) {
    if (link == nullptr) {
        link_ = {};
        return 0;
    }
    // sum is not required here; StartBroadband checks for it separately when it runs a slab.
    if (link->post == nullptr || link->wait == nullptr || link->agree == nullptr) return -1;
    link_ = *link;
    return 0;
}

int32_t Vorda::Allocate(int32_t X1, int32_t X2, int32_t X3, float num_grid_size, int32_t first,
                        int32_t end, int32_t halo) {
    uint8_t stop = 0;
    // The impedance sums and the phase-compensation switch are cleared even when the dimensions
    // are then refused. A SetTask made before Init therefore loses its compensate_phase byte.
    sums_ = {};
    task_.compensate_phase = 0;
    // An odd dimension is refused before the geometry or any array changes.
    if (X1 % 2 != 0 || X2 % 2 != 0 || X3 % 2 != 0) {
        Fail(&stop, " Error: Grid dimensions must be divisible on 2:  X1=%i  X2=%i  X3=%i  ", X1,
             X2, X3);
        return -1;
    }
    // Zeroing first leaves every byte after "No errors" at 0, because GetErrorText copies the
    // whole buffer.
    std::memset(error_text_, 0, sizeof error_text_);
    std::strcpy(error_text_, "No errors");

    const Grid g = Grid::Of(X1, X2, X3);
    num_grid_size_ = num_grid_size;

    // Sizes must fit the 32-bit cell count of the interface; arrays of another
    // size than the new grid's are replaced rather than overrun.
    const bool fits = g.N >= 0 && g.N <= INT32_MAX && g.Nh >= 0;
    // ok starts from the size test; each ensure below can only clear it.
    bool ok = fits;
    if (fits) {
        // The geometry is stored before allocating so that held_cells() uses the new grid and
        // slab. Example: X1 = 40, slab 10 to 20, halo 4. The held planes are 6 to 24, so n is 18
        // planes' worth of cells, and nh is 10 - 5 = 5 half planes of H2 by H3.
        grid_ = g;
        first_ = first;
        end_ = end;
        halo_ = halo;
        const auto n = static_cast<std::size_t>(held_cells());
        const auto nh = static_cast<std::size_t>(end / 2 - first / 2) *
                        static_cast<std::size_t>(g.H2) * static_cast<std::size_t>(g.H3);
        // Arrays the time loop walks together start at different offsets in their pages.
        auto ensure = [&ok](auto& array, std::size_t count, std::size_t skew) {
            // An array that already has the right count is kept with its contents. Otherwise it is
            // allocated again. allocate is called before && ok, so every array is attempted even
            // after one failure.
            if (array.empty() || array.size() != count) ok = array.allocate(count, skew) && ok;
        };
        ensure(pressure_a_, n, 0);
        ensure(pressure_b_, n, 1024);
        ensure(walls_, n, 2048);
        ensure(p_rms_h_, nh, 0);
        ensure(cos_h_, nh, 2560);
        ensure(sin_h_, nh, 3072);
        ensure(phase_h_, nh, 0);
    }
    if (!ok) {
        // Half-sized leftovers would be overrun later: keep no arrays at all.
        deInit();
        // The geometry is reset as well, so no accessor describes arrays that are no longer held.
        grid_ = Grid{};
        first_ = end_ = 0;
        halo_ = 1;
        Fail(&stop, "Init memory allocation error");
        return -1;
    }
    // The success trace goes straight to the reporter rather than through Trace.
    if (task_.trace != 0) {
        Reporter(callback_, &stop).sendText(TARVO_MSG_TRACE, 0, "Init: \xCE\xCA");
    }
    return 0;
}

// After this, initialised() is false, so every operation behind RequireArrays is refused until a
// later Init succeeds. The result is always 0.
int32_t Vorda::deInit() {
    pressure_a_.reset();
    pressure_b_.reset();
    walls_.reset();
    p_rms_h_.reset();
    cos_h_.reset();
    sin_h_.reset();
    phase_h_.reset();
    return 0;
}

int32_t Vorda::ResetSolver() {
    uint8_t stop = 0;
    if (!RequireArrays("ResetSolver", &stop)) return -1;
    // A slab may have let pressure_a_ go. It comes back with pressure_b_'s size and no skew.
    if (pressure_a_.empty() && !pressure_a_.allocate(pressure_b_.size(), 0)) {
        Fail(&stop, "Init memory allocation error");
        return -1;
    }
    // walls_ and phase_h_ are left as they are. Clearing sums_ removes the last run's impedance.
    pressure_a_.zero();
    pressure_b_.zero();
    p_rms_h_.zero();
    cos_h_.zero();
    sin_h_.zero();
    sums_ = {};
    return 0;
}

// Each null pointer is skipped. After a failed Allocate this reports the reset grid.
void Vorda::GetDimentions(int32_t* X1, int32_t* X2, int32_t* X3) {
    if (X1) *X1 = grid_.X1;
    if (X2) *X2 = grid_.X2;
    if (X3) *X3 = grid_.X3;
}

// DeriveFromTS works on the caller's record, not on driver_, so the stored parameters are
// unchanged.
void Vorda::GetDriverDataFromTS(DriverParameters* driver) {
    if (driver == nullptr) return;
    uint8_t stop = 0;
    Reporter reporter(callback_, &stop);
    DeriveFromTS(*driver, reporter);
}

// Stored with no range check. PlanRun copies all six into the run constants, and any face given a
// positive factor by SetFaceWalls overwrites its entry there.
void Vorda::SetSideWallReflection(float r1, float r2, float r3, float r4, float r5, float r6) {
    const float r[6] = {r1, r2, r3, r4, r5, r6};
    std::memcpy(reflection_, r, sizeof r);
}

void Vorda::GetSideWallReflection(float* r1, float* r2, float* r3, float* r4, float* r5,
                                  float* r6) {
    float* out[6] = {r1, r2, r3, r4, r5, r6};
    for (int n = 0; n < 6; ++n)
        if (out[n]) *out[n] = reflection_[n];
}

int32_t Vorda::SetFaceWalls(const float* r6) {
    if (r6 == nullptr) return -1;
    // The six factors are checked one by one. A refused set leaves the earlier factors untouched.
    for (int n = 0; n < 6; ++n)
        if (!(r6[n] >= 0.0f && r6[n] <= 1.0f)) return -1; // NaN fails too
    std::memcpy(face_walls_, r6, sizeof face_walls_);
    return 0;
}

int32_t Vorda::GetFaceWalls(float* r6) const {
    if (r6 == nullptr) return -1;
    std::memcpy(r6, face_walls_, sizeof face_walls_);
    return 0;
}

void Vorda::SetSymmetry(uint32_t symmetry) {
    // Only the low byte is kept: 0x100 stores 0, which PlanRun reads as symmetry off.
    symmetry_ = static_cast<uint8_t>(symmetry & 0xFF);
}

int32_t Vorda::SetThreads(int32_t threads) {
    // 0 keeps the default. StartBroadband then takes the OpenMP maximum.
    if (threads < 0 || threads > 1024) return -1;
    threads_ = threads;
    return 0;
}

void Vorda::GetSymmetry(uint8_t* symmetry) {
    if (symmetry) *symmetry = symmetry_;
}

void Vorda::SetDriverParameters(float Re, float Sd, float Fs, float Vas, float Qes, float Qms,
                                float Le, int32_t x1, int32_t x2, int32_t x3, float Mms, float Cms,
                                float Rms, float BL, float Radius) {
    const DriverParameters d{Re, Sd, Fs, Vas, Qes, Qms, Le, x1, x2, x3, Mms, Cms, Rms, BL, Radius};
    uint8_t stop = 0;
    CheckDriverParameters(d, &stop); // reports only; the values are stored regardless
    driver_ = d;
}

void Vorda::GetDriverParameters(DriverParameters* driver) {
    if (driver) *driver = driver_;
}

// walls must hold held_cells() bytes, starting at the first held plane: the slab's own planes and
// its halo planes, or the whole grid. Every byte is checked before any is copied, so a bad array
// leaves the stored walls unchanged.
void Vorda::SetWalls(const uint8_t* walls) {
    uint8_t stop = 0;
    if (!RequireArrays("SetWalls", &stop) || walls == nullptr) {
        if (walls == nullptr) Fail(&stop, "Error: SetWalls called without walls");
        return;
    }
    // A slab takes its own planes and halo planes only.
    const int64_t count = held_cells();
    for (int64_t n = 0; n < count; ++n) {
        if (walls[n] > 1) {
            // The reported index counts from the start of the caller's array and is cut to 32
            // bits.
            Fail(&stop, "walls is not 0 or 1 at index =%i", static_cast<int32_t>(n));
            return;
        }
    }
    std::memcpy(walls_.data(), walls, static_cast<std::size_t>(count));
}

void Vorda::GetWalls(uint8_t* walls) {
    uint8_t stop = 0;
    // A null buffer or a missing Init returns without copying. A null buffer does not even set the
    // error text.
    if (!RequireArrays("GetWalls", &stop) || walls == nullptr) return;
    std::memcpy(walls, walls_.data(), static_cast<std::size_t>(held_cells()));
}

// trace_word keeps its low byte only. switches_word packs three bytes: bits 0 to 7 turn on phase
// compensation, bits 8 to 15 set the SPL down-sample and bits 16 to 23 set the phase down-sample.
// For example, 0x010101 sets all three, and the top byte is ignored.
void Vorda::SetTask(float time_start, float time_stop, float frequency, float Eo, float Rg,
                    uint32_t trace_word, int32_t progress_step, uint32_t switches_word) {
    task_.time_start = time_start;
    task_.time_stop = time_stop;
    task_.frequency = frequency;
    task_.Eo = Eo;
    task_.Rg = Rg;
    task_.trace = static_cast<uint8_t>(trace_word & 0xFF);
    task_.progress_step = progress_step;
    task_.compensate_phase = static_cast<uint8_t>(switches_word & 0xFF);
    task_.down_sample_SPL = static_cast<uint8_t>((switches_word >> 8) & 0xFF);
    task_.down_sample_phase = static_cast<uint8_t>((switches_word >> 16) & 0xFF);
}

void Vorda::GetTask(Task* task) {
    if (task == nullptr) return;
    // Field by field: the padding bytes of the caller's record stay as they were.
    task->time_start = task_.time_start;
    task->time_stop = task_.time_stop;
    task->frequency = task_.frequency;
    task->Eo = task_.Eo;
    task->Rg = task_.Rg;
    task->trace = task_.trace;
    task->progress_step = task_.progress_step;
    task->compensate_phase = task_.compensate_phase;
    task->down_sample_SPL = task_.down_sample_SPL;
    task->down_sample_phase = task_.down_sample_phase;
}

void Vorda::GetErrorText(char* text) {
    // text must have room for TARVO_TEXT_SIZE bytes; the whole buffer is copied.
    if (text) std::memcpy(text, error_text_, sizeof error_text_);
}

// Worked out from the stored sums on every call, so it reflects the last run or the last reset.
// Null outputs are skipped.
void Vorda::GetImpedance(float* magnitude, float* phase) {
    float m = 0, p = 0;
    ImpedanceFromSums(sums_, m, p);
    if (magnitude) *magnitude = m;
    if (phase) *phase = p;
}

// PlanRun marks a tail only for a run of at least two periods. Without one, the result is 1 and
// *change is not written.
int32_t Vorda::GetSettleChange(float* change) const {
    const float value = ImpedanceTailChange(sums_);
    if (!std::isfinite(value)) return 1; // no tail: shorter than two periods, or not this slab's
    *change = value;
    return 0;
}

} // namespace tarvo
