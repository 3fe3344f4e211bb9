// The solver header compiled on its own as C++ (it comes first here), its
// records compared with a C translation unit's view, and the slot order of
// the interface that clients without the declaration rely on.
#include "tarvo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
// Defined in the C translation unit and declared here with C linkage so the linker finds it; it
// writes at most capacity entries and returns the length of the full layout.
std::size_t tarvo_c_layout(std::size_t* out, std::size_t capacity);
OnChangeState tarvo_c_callback(void);
int tarvo_c_exports_have_c_types(void);
}

namespace {

// Both sides list the same 27 values in one order: sizeof DriverParameters, its 15 offsets, sizeof
// Task and its 10 offsets. A field placed differently by the C and the C++ compiler shows up as
// one unequal entry.
TEST(HeaderTest, RecordsHaveTheSameLayoutInCAndCpp) {
    const std::vector<std::size_t> cpp = {
        sizeof(DriverParameters),
        offsetof(DriverParameters, Re),
        offsetof(DriverParameters, Sd),
        offsetof(DriverParameters, Fs),
        offsetof(DriverParameters, Vas),
        offsetof(DriverParameters, Qes),
        offsetof(DriverParameters, Qms),
        offsetof(DriverParameters, Le),
        offsetof(DriverParameters, x1),
        offsetof(DriverParameters, x2),
        offsetof(DriverParameters, x3),
        offsetof(DriverParameters, Mms),
        offsetof(DriverParameters, Cms),
        offsetof(DriverParameters, Rms),
        offsetof(DriverParameters, BL),
        offsetof(DriverParameters, Radius),
        sizeof(Task),
        offsetof(Task, time_start),
        offsetof(Task, time_stop),
        offsetof(Task, frequency),
        offsetof(Task, Eo),
        offsetof(Task, Rg),
        offsetof(Task, trace),
        offsetof(Task, progress_step),
        offsetof(Task, compensate_phase),
        offsetof(Task, down_sample_SPL),
        offsetof(Task, down_sample_phase),
    };
    // Four zeroed spare slots: the returned count must still equal the C++ list's length, so the C
    // side reports its full length, not the capacity; resize drops the spares before comparing.
    std::vector<std::size_t> c(cpp.size() + 4, 0);
    ASSERT_EQ(tarvo_c_layout(c.data(), c.size()), cpp.size());
    c.resize(cpp.size());
    EXPECT_EQ(c, cpp);

    // The fixed layout itself: 15 four-byte fields, and the task's words.
    for (std::size_t n = 1; n <= 15; ++n) EXPECT_EQ(cpp[n], 4 * (n - 1)) << n;
    // Task is 32 bytes: five fields at 4-byte steps from 0 to 16, trace at 20, progress_step at
    // 24, then three fields one byte apart at 28, 29 and 30.
    const std::vector<std::size_t> task = {32, 0, 4, 8, 12, 16, 20, 24, 28, 29, 30};
    EXPECT_EQ(std::vector<std::size_t>(cpp.begin() + 16, cpp.end()), task);
}

// The C function returns CountMessages, which sets stop only for a PROGRESS message whose value is
// at least 100, so value 100 lies on that boundary. The second check is 1 only if the C typedefs
// accept 0 and both constants keep their numbers.
TEST(HeaderTest, CallbackWrittenInCHasTheCallbackType) {
    OnChangeState callback = tarvo_c_callback();
    int32_t value = 100, kind = TARVO_MSG_PROGRESS;
    uint8_t stop = 0;
    callback(&value, &kind, "progress = 100", &stop);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(tarvo_c_exports_have_c_types(), 1);
}

// Kinds reach callbacks as int32_t values, so each number is pinned here.
TEST(HeaderTest, MessageKindsKeepTheirNumbers) {
    EXPECT_EQ(TARVO_MSG_PROGRESS, 0);
    EXPECT_EQ(TARVO_MSG_TRACE, 1);
    EXPECT_EQ(TARVO_MSG_STRANGE, 2);
    EXPECT_EQ(TARVO_MSG_CUDA, 3);
    EXPECT_EQ(TARVO_MSG_ERROR, 1000);
    EXPECT_EQ(TARVO_TEXT_SIZE, 200);
}

#if defined(__x86_64__) || defined(__i386__)
// On the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte
// offset of its slot in the table of virtual operations.
template <typename Member> std::size_t Slot(Member member) {
    // Two words: the function word and the this-adjustment. For slot 2 on a 64-bit target, ptr is
    // 1 + 2 * 8 = 17, and (17 - 1) / 8 gives 2.
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } r;
    static_assert(sizeof(Member) == sizeof(Representation));
    std::memcpy(&r, &member, sizeof r);
    return (r.ptr - 1) / sizeof(void*);
}

// Adding, removing or reordering a virtual operation in iVorda shifts every later index and breaks
// this run from 0 to 21.
TEST(HeaderTest, InterfaceSlotsKeepTheirOrder) {
    EXPECT_EQ(Slot(&iVorda::SetOnChangeState), 0u);
    EXPECT_EQ(Slot(&iVorda::Release), 1u);
    EXPECT_EQ(Slot(&iVorda::Init), 2u);
    EXPECT_EQ(Slot(&iVorda::deInit), 3u);
    EXPECT_EQ(Slot(&iVorda::ResetSolver), 4u);
    EXPECT_EQ(Slot(&iVorda::GetDimentions), 5u);
    EXPECT_EQ(Slot(&iVorda::GetDriverDataFromTS), 6u);
    EXPECT_EQ(Slot(&iVorda::SetSideWallReflection), 7u);
    EXPECT_EQ(Slot(&iVorda::GetSideWallReflection), 8u);
    EXPECT_EQ(Slot(&iVorda::SetSymmetry), 9u);
    EXPECT_EQ(Slot(&iVorda::GetSymmetry), 10u);
    EXPECT_EQ(Slot(&iVorda::SetDriverParameters), 11u);
    EXPECT_EQ(Slot(&iVorda::GetDriverParameters), 12u);
    EXPECT_EQ(Slot(&iVorda::SetWalls), 13u);
    EXPECT_EQ(Slot(&iVorda::GetWalls), 14u);
    EXPECT_EQ(Slot(&iVorda::SetTask), 15u);
    EXPECT_EQ(Slot(&iVorda::GetTask), 16u);
    EXPECT_EQ(Slot(&iVorda::StartSimulation), 17u);
    EXPECT_EQ(Slot(&iVorda::GetErrorText), 18u);
    EXPECT_EQ(Slot(&iVorda::GetImpedance), 19u);
    EXPECT_EQ(Slot(&iVorda::VerticalCircleEmissionXZ), 20u);
    EXPECT_EQ(Slot(&iVorda::VerticalCircleEmissionXY), 21u);
}
#endif

} // namespace
