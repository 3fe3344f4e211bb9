// The solver object behind the interface iVorda.
#pragma once

#include "aligned_array.h"
#include "driver_model.h"
#include "grid.h"
#include "messages.h"
#include "tarvo.h"

#include <cstdint>

namespace tarvo {

struct RunPlan;

inline constexpr const char* kUnstable =
    "Error: the simulation became unstable: the pressure is no longer a finite number";
// True when none of the n values is an infinity or a NaN.
bool AllFinite(const float* values, int64_t n);

class Vorda final : public iVorda {
public:
    Vorda();
    ~Vorda() override;

    int32_t TARVO_CALL SetOnChangeState(OnChangeState callback) override;
    void TARVO_CALL Release() override;
    int32_t TARVO_CALL Init(int32_t X1, int32_t X2, int32_t X3, float num_grid_size,
                            float reserved) override;
    int32_t TARVO_CALL deInit() override;
    int32_t TARVO_CALL ResetSolver() override;
    void TARVO_CALL GetDimentions(int32_t* X1, int32_t* X2, int32_t* X3) override;
    void TARVO_CALL GetDriverDataFromTS(DriverParameters* driver) override;
    void TARVO_CALL SetSideWallReflection(float r1, float r2, float r3, float r4, float r5,
                                          float r6) override;
    void TARVO_CALL GetSideWallReflection(float* r1, float* r2, float* r3, float* r4, float* r5,
                                          float* r6) override;
    void TARVO_CALL SetSymmetry(uint32_t symmetry) override;
    void TARVO_CALL GetSymmetry(uint8_t* symmetry) override;
    void TARVO_CALL SetDriverParameters(float Re, float Sd, float Fs, float Vas, float Qes,
                                        float Qms, float Le, int32_t x1, int32_t x2, int32_t x3,
                                        float Mms, float Cms, float Rms, float BL,
                                        float Radius) override;
    void TARVO_CALL GetDriverParameters(DriverParameters* driver) override;
    void TARVO_CALL SetWalls(const uint8_t* walls) override;
    void TARVO_CALL GetWalls(uint8_t* walls) override;
    void TARVO_CALL SetTask(float time_start, float time_stop, float frequency, float Eo, float Rg,
                            uint32_t trace_word, int32_t progress_step,
                            uint32_t switches_word) override;
    void TARVO_CALL GetTask(Task* task) override;
    int32_t TARVO_CALL StartSimulation(float* pressure, float* SPL, float* phase) override;
    void TARVO_CALL GetErrorText(char* text) override;
    void TARVO_CALL GetImpedance(float* magnitude, float* phase) override;
    // The last run's impedance change over its last period (see
    // VordaGetSettleChange); 0, or 1 when the run had no such tail.
    int32_t GetSettleChange(float* change) const;
    int32_t TARVO_CALL VerticalCircleEmissionXZ(float* level, float radius, float angle) override;
    int32_t TARVO_CALL VerticalCircleEmissionXY(float* level, float radius, float angle) override;

    // Beyond the interface: threads of the time loop, 0 for the default.
    int32_t SetThreads(int32_t threads);
    // Beyond the interface: walls on the grid's faces (see tarvo.h).
    int32_t SetFaceWalls(const float* r6);
    int32_t GetFaceWalls(float* r6) const;
    // Beyond the interface: one run for a whole plan (see tarvo.h).
    int32_t StartBroadband(const float* frequencies, int32_t count, float max_time,
                           OnBroadbandResult deliver, void* user, int32_t* ended, float* simulated);
    // Beyond the interface: a slab of a divided grid (see tarvo.h).
    int32_t InitSlab(int32_t X1, int32_t X2, int32_t X3, float num_grid_size, int32_t first,
                     int32_t end, int32_t halo);
    int32_t SetSlabLink(const TarvoSlabLink* link);

    // Read access for tests of the internals.
    [[nodiscard]] const Grid& grid() const { return grid_; }
    [[nodiscard]] const float* spl_half() const { return p_rms_h_.data(); }
    [[nodiscard]] const float* phase_half() const { return phase_h_.data(); }

private:
    // A slab lets one pressure level go between runs (see StartSlab).
    bool initialised() const { return !pressure_b_.empty(); }
    // Allocates the arrays of the planes first .. end - 1 of the grid and
    // their halo planes (all of it: 0, X1).
    int32_t Allocate(int32_t X1, int32_t X2, int32_t X3, float num_grid_size, int32_t first,
                     int32_t end, int32_t halo);
    // True when this object runs a slab, not the whole grid.
    [[nodiscard]] bool divided() const { return first_ != 0 || end_ != grid_.X1; }
    // The planes the arrays hold: the slab and its halo planes.
    [[nodiscard]] int32_t held_first() const { return first_ > 0 ? first_ - halo_ : 0; }
    [[nodiscard]] int32_t held_end() const { return end_ < grid_.X1 ? end_ + halo_ : end_; }
    [[nodiscard]] int64_t held_cells() const {
        return static_cast<int64_t>(held_end() - held_first()) * grid_.plane();
    }
    // Pointers that take the whole grid's indexes (only held planes are valid).
    [[nodiscard]] float* FullView(AlignedArray<float>& a) const {
        return a.data() - static_cast<std::ptrdiff_t>(held_first()) * grid_.plane();
    }
    [[nodiscard]] uint8_t* WallsView() {
        return walls_.data() - static_cast<std::ptrdiff_t>(held_first()) * grid_.plane();
    }
    [[nodiscard]] float* HalfView(AlignedArray<float>& a) const {
        return a.data() - static_cast<std::ptrdiff_t>(first_ / 2) * grid_.H2 * grid_.H3;
    }
    // StartSimulation on a slab.
    int32_t StartSlab(float* pressure, float* SPL, float* phase, uint8_t* stop);
    // Sends an ERROR and keeps its text as the error text.
    void Fail(uint8_t* stop, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // ERROR for an operation that needs the arrays of a successful Init.
    bool RequireArrays(const char* operation, uint8_t* stop);
    int32_t CheckDriverParameters(const DriverParameters& d, uint8_t* stop);
    int32_t CheckSimulation(uint8_t* stop);
    // The constants and tables of a run from the object's settings.
    void PlanRun(RunPlan& plan, uint8_t* stop);
    int32_t CircleEmission(float* level, float radius, float angle, bool xz);
    void Trace(uint8_t* stop, const char* format, ...) __attribute__((format(printf, 3, 4)));

    Grid grid_;
    char error_text_[TARVO_TEXT_SIZE] = {};
    OnChangeState callback_ = nullptr;
    ImpedanceSums sums_;
    float drive_cos_ = 0, drive_sin_ = 0;
    AlignedArray<float> pressure_a_, pressure_b_;
    AlignedArray<float> p_rms_h_, cos_h_, sin_h_, phase_h_;
    AlignedArray<uint8_t> walls_;
    float num_grid_size_ = 0.01f;
    float reflection_[6] = {};
    float face_walls_[6] = {}; // reflection factor per face; 0: the absorbing faces
    uint8_t symmetry_ = 0;
    int32_t threads_ = 0;
    int32_t first_ = 0, end_ = 0; // the planes this object runs
    int32_t halo_ = 1;            // planes held of each neighbouring slab
    TarvoSlabLink link_{};
    DriverParameters driver_{};
    Task task_{};
};

} // namespace tarvo
