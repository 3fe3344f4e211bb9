// The shipped library as the program uses it: loaded by file at run time,
// driven only through its exported functions, and the operations that have no
// export (error text, impedance, release) called through the object's table of
// virtual operations by slot number. Nothing of the solver is linked in; the
// header supplies the types only.
#include "tarvo.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifndef TARVO_LIBRARY_PATH
#error "TARVO_LIBRARY_PATH must name the built solver library"
#endif

namespace {

// Holds one function pointer for each export the tests call by name, each typed from the header's
// own declaration with decltype, so a call with the wrong arguments fails to compile.
// SetUpTestSuite fills every field through Resolve, and a name that is not found leaves its field
// null.
struct Exports {
    decltype(&::VordaCreate) VordaCreate;
    decltype(&::VordaDelete) VordaDelete;
    decltype(&::VordaVersion) VordaVersion;
    decltype(&::SetOnChangeState) SetOnChangeState;
    decltype(&::VordaInit) VordaInit;
    decltype(&::VordadeInit) VordadeInit;
    decltype(&::VordaResetSolver) VordaResetSolver;
    decltype(&::VordaGetDimentions) VordaGetDimentions;
    decltype(&::VordaGetDriverDataFromTS) VordaGetDriverDataFromTS;
    decltype(&::VordaSetSideWallReflection) VordaSetSideWallReflection;
    decltype(&::VordaGetSideWallReflection) VordaGetSideWallReflection;
    decltype(&::VordaSetSymmetry) VordaSetSymmetry;
    decltype(&::VordaGetSymmetry) VordaGetSymmetry;
    decltype(&::VordaSetDriverParameters) VordaSetDriverParameters;
    decltype(&::VordaGetDriverParameters) VordaGetDriverParameters;
    decltype(&::VordaSetWalls) VordaSetWalls;
    decltype(&::VordaGetWalls) VordaGetWalls;
    decltype(&::VordaSetTask) VordaSetTask;
    decltype(&::VordaGetTask) VordaGetTask;
    decltype(&::VordaStartSimulation) VordaStartSimulation;
};

// Looks the name up with dlsym and copies the returned address into `out` whether or not it was
// found, so a missing symbol leaves `out` null. The result reports whether the name was found;
// callers use it to refuse the test rather than call through null.
template <typename Function> bool Resolve(void* library, const char* name, Function& out) {
    void* symbol = dlsym(library, name);
    std::memcpy(&out, &symbol, sizeof out); // object to function pointer, as dlsym intends
    return symbol != nullptr;
}

// Operations without an export, by their slot in the table of operations.
template <typename Function> Function SlotOf(iVorda* obj, std::size_t slot) {
    // Reads the object's first pointer-sized word as the address of its table of operations, then
    // copies entry `slot` of that table into a function pointer of the requested type. With
    // kGetErrorText the function comes from table[18]. A slot number that does not match the
    // library's layout calls a different operation with the wrong arguments.
    void** table = nullptr;
    std::memcpy(&table, obj, sizeof table);
    Function f;
    std::memcpy(&f, &table[slot], sizeof f);
    return f;
}
using ReleaseSlot = void(TARVO_CALL*)(iVorda*);
using ErrorTextSlot = void(TARVO_CALL*)(iVorda*, char*);
using ImpedanceSlot = void(TARVO_CALL*)(iVorda*, float*, float*);
// Slot indices handed to SlotOf; each must be that operation's position in the library's table.
constexpr std::size_t kRelease = 1, kGetErrorText = 18, kGetImpedance = 19;

// A function-local static, because RecordKind is a plain function pointer with no user argument
// and must reach the list some other way. All tests share the list, and SetUp clears it before
// each one.
std::vector<int32_t>& Kinds() {
    static std::vector<int32_t> kinds;
    return kinds;
}
// Matches the library's callback signature. It records only the message kind and never writes
// `stop`, so a run it watches is never asked to end early.
void TARVO_CALL RecordKind(int32_t* /*value*/, int32_t* kind, const char* /*text*/,
                           uint8_t* /*stop*/) {
    Kinds().push_back(*kind);
}

// The library is opened and its exports looked up once per suite; every test reads them from the
// static members below.
class AbiTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. RTLD_NOW binds every symbol at load, so a
    // library with unresolved dependencies fails here and not in the middle of a test. If dlopen
    // fails, library_ stays null and SetUp fails each test with dlerror's text.
    static void SetUpTestSuite() {
        library_ = dlopen(TARVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        // Every name is tried before any is judged, so one run lists all the missing exports, not
        // just the first.
        const std::pair<const char*, bool> resolved[] = {
            {"VordaCreate", Resolve(library_, "VordaCreate", x_.VordaCreate)},
            {"VordaDelete", Resolve(library_, "VordaDelete", x_.VordaDelete)},
            {"VordaVersion", Resolve(library_, "VordaVersion", x_.VordaVersion)},
            {"SetOnChangeState", Resolve(library_, "SetOnChangeState", x_.SetOnChangeState)},
            {"VordaInit", Resolve(library_, "VordaInit", x_.VordaInit)},
            {"VordadeInit", Resolve(library_, "VordadeInit", x_.VordadeInit)},
            {"VordaResetSolver", Resolve(library_, "VordaResetSolver", x_.VordaResetSolver)},
            {"VordaGetDimentions", Resolve(library_, "VordaGetDimentions", x_.VordaGetDimentions)},
            {"VordaGetDriverDataFromTS",
             Resolve(library_, "VordaGetDriverDataFromTS", x_.VordaGetDriverDataFromTS)},
            {"VordaSetSideWallReflection",
             Resolve(library_, "VordaSetSideWallReflection", x_.VordaSetSideWallReflection)},
            {"VordaGetSideWallReflection",
             Resolve(library_, "VordaGetSideWallReflection", x_.VordaGetSideWallReflection)},
            {"VordaSetSymmetry", Resolve(library_, "VordaSetSymmetry", x_.VordaSetSymmetry)},
            {"VordaGetSymmetry", Resolve(library_, "VordaGetSymmetry", x_.VordaGetSymmetry)},
            {"VordaSetDriverParameters",
             Resolve(library_, "VordaSetDriverParameters", x_.VordaSetDriverParameters)},
            {"VordaGetDriverParameters",
             Resolve(library_, "VordaGetDriverParameters", x_.VordaGetDriverParameters)},
            {"VordaSetWalls", Resolve(library_, "VordaSetWalls", x_.VordaSetWalls)},
            {"VordaGetWalls", Resolve(library_, "VordaGetWalls", x_.VordaGetWalls)},
            {"VordaSetTask", Resolve(library_, "VordaSetTask", x_.VordaSetTask)},
            {"VordaGetTask", Resolve(library_, "VordaGetTask", x_.VordaGetTask)},
            {"VordaStartSimulation",
             Resolve(library_, "VordaStartSimulation", x_.VordaStartSimulation)},
        };
        // Builds a space-separated list, for example " VordaInit VordaGetTask"; an empty string
        // means every export was found.
        for (const auto& [name, found] : resolved)
            if (!found) missing_ += std::string(" ") + name;
    }
    // The library stays loaded until the process ends, as in the program: its
    // OpenMP worker threads outlive a run, and unloading it takes their code away.
    void SetUp() override {
        // These fatal checks end the test before any call goes through a null pointer.
        ASSERT_NE(library_, nullptr) << dlerror();
        ASSERT_EQ(missing_, "") << "exports not found";
        // Keeps each test's message counts from including an earlier test's messages.
        Kinds().clear();
    }

    // Pre-fills the buffer with '?' so a reply with no terminator stays visible. strnlen stops at
    // the buffer's size, so such a reply comes back as TARVO_TEXT_SIZE characters and fails the
    // comparison instead of being read past its end.
    static std::string ErrorText(iVorda* obj) {
        char text[TARVO_TEXT_SIZE];
        std::memset(text, '?', sizeof text);
        SlotOf<ErrorTextSlot>(obj, kGetErrorText)(obj, text);
        return std::string(text, strnlen(text, sizeof text));
    }

    // Static inline members: one library handle, one set of exports and one list of missing names,
    // shared by every test in the suite.
    static inline void* library_ = nullptr;
    static inline Exports x_{};
    static inline std::string missing_;
};

// The 0x7F fill means only a terminator the library actually wrote satisfies the memchr check.
// After that, the returned length must equal strlen, and the text must start with the given prefix
// (rfind at position 0).
TEST_F(AbiTest, VersionNamesTheSolverRelease) {
    char text[TARVO_TEXT_SIZE];
    std::memset(text, 0x7F, sizeof text);
    int32_t a = -1, b = -1, c = -1;
    const int32_t length = x_.VordaVersion(text, &a, &b, &c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
    ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
    EXPECT_EQ(std::string(text).rfind("Tarvo Lib CPU version 1.0.037", 0), 0u) << text;
}

// 20 x 16 x 16 cells, a 5 cm^2 driver (disc of one cell) on a 5 x 5 baffle.
constexpr int32_t kX1 = 20, kX2 = 16, kX3 = 16;
// 20 * 16 * 16 = 5120 cells. One eighth of that is 640, the 10 x 8 x 8 grid that the SPL and phase
// arrays use.
constexpr std::size_t kCells = kX1 * kX2 * kX3, kHalfCells = kCells / 8;

// Every cell is 0 except a 5 x 5 square in plane x1 = 10, with x2 and x3 from 6 to 10. The index
// is (x1 * X2 + j) * X3 + k. For the centre (10, 8, 8) that is (160 + 8) * 16 + 8 = 2696.
std::vector<uint8_t> Baffle() {
    std::vector<uint8_t> walls(kCells, 0);
    for (int32_t j = 6; j <= 10; ++j)
        for (int32_t k = 6; k <= 10; ++k)
            walls[static_cast<std::size_t>((10 * kX2 + j) * kX3 + k)] = 1;
    return walls;
}

// One object driven from creation to deletion using only the exported functions, plus the
// impedance and error-text slots.
TEST_F(AbiTest, SmallRunThroughTheExportsAlone) {
    iVorda* obj = x_.VordaCreate();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(x_.SetOnChangeState(RecordKind, obj), 0);
    // A return of 0 means Init succeeded, and the error text must then read "No errors".
    ASSERT_EQ(x_.VordaInit(kX1, kX2, kX3, 0.01f, 0, obj), 0);
    EXPECT_EQ(ErrorText(obj), "No errors");

    int32_t X1 = 0, X2 = 0, X3 = 0;
    x_.VordaGetDimentions(&X1, &X2, &X3, obj);
    EXPECT_EQ(X1, kX1);
    EXPECT_EQ(X2, kX2);
    EXPECT_EQ(X3, kX3);

    // The expected radius equals sqrt(0.0005 / π) / 0.01 = 1.2616, where 0.01 is the cell size
    // given to Init.
    DriverParameters d{6.0f, 0.0005f, 100.0f, 1.0f, 0.5f, 3.0f, 0.0f, 10, 8, 8, 0, 0, 0, 0, 0};
    x_.VordaGetDriverDataFromTS(&d, obj);
    EXPECT_NEAR(d.Radius, 1.2616f, 1e-3f);
    EXPECT_GT(d.BL, 0.0f);
    // All 15 values go back in. The memcmp then requires them to come out byte for byte.
    x_.VordaSetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3,
                                d.Mms, d.Cms, d.Rms, d.BL, d.Radius, obj);
    DriverParameters back{};
    x_.VordaGetDriverParameters(&back, obj);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);

    const std::vector<uint8_t> walls = Baffle();
    x_.VordaSetWalls(walls.data(), obj);
    // The 7 fill exposes any cell that GetWalls leaves unwritten.
    std::vector<uint8_t> walls_back(kCells, 7);
    x_.VordaGetWalls(walls_back.data(), obj);
    EXPECT_EQ(walls_back, walls);

    // A round trip of six distinct values. They are zeroed again before the run.
    x_.VordaSetSideWallReflection(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, obj);
    float r[6] = {};
    x_.VordaGetSideWallReflection(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], obj);
    EXPECT_EQ(r[0], 0.1f);
    EXPECT_EQ(r[5], 0.6f);
    x_.VordaSetSideWallReflection(0, 0, 0, 0, 0, 0, obj);
    // Only the top three bytes of this word are set, and the value read back is 0. So those bytes
    // do not reach the stored symmetry byte.
    x_.VordaSetSymmetry(0xFFFFFF00u, obj);
    uint8_t symmetry = 9;
    x_.VordaGetSymmetry(&symmetry, obj);
    EXPECT_EQ(symmetry, 0);

    // Succeeds after a successful Init; after deInit the same call returns -1 (below).
    ASSERT_EQ(x_.VordaResetSolver(obj), 0);
    x_.VordaSetTask(0.0005f, 0.002f, 1000.0f, 2.83f, 0.0f, 0, 50, 0x010100u, obj);
    Task task{};
    x_.VordaGetTask(&task, obj);
    EXPECT_EQ(task.time_stop, 0.002f);
    EXPECT_EQ(task.progress_step, 50);
    EXPECT_EQ(task.down_sample_SPL, 1);

    // Pressure covers the full grid; SPL and phase cover the 640-cell grid.
    std::vector<float> pressure(kCells), spl(kHalfCells), phase(kHalfCells);
    ASSERT_EQ(x_.VordaStartSimulation(pressure.data(), spl.data(), phase.data(), obj), 0);
    // With progress_step 50 this run reports progress three times and never reports an error.
    EXPECT_EQ(std::count(Kinds().begin(), Kinds().end(), int32_t{TARVO_MSG_PROGRESS}), 3);
    EXPECT_EQ(std::count(Kinds().begin(), Kinds().end(), int32_t{TARVO_MSG_ERROR}), 0);
    // (4 * 8 + 4) * 8 + 4 = 292, which is cell (4, 4, 4) of the 10 x 8 x 8 grid.
    EXPECT_GT(spl[(4 * 8 + 4) * 8 + 4], 40.0f); // two cells before the diaphragm

    float magnitude = 0, angle = 0;
    // Impedance has no export, so it is called through table slot 19 after the run.
    SlotOf<ImpedanceSlot>(obj, kGetImpedance)(obj, &magnitude, &angle);
    EXPECT_TRUE(std::isfinite(magnitude));
    EXPECT_GT(magnitude, 0.0f);
    EXPECT_TRUE(std::isfinite(angle));
    EXPECT_EQ(ErrorText(obj), "No errors");

    // After deInit the object still answers calls. ResetSolver refuses, sets the error text, and
    // the object must still be deleted.
    EXPECT_EQ(x_.VordadeInit(obj), 0);
    EXPECT_EQ(x_.VordaResetSolver(obj), -1);
    EXPECT_EQ(ErrorText(obj), "Error: ResetSolver called before a successful Init");
    x_.VordaDelete(obj);
}

// Neither way of ending an object needs deInit first; a leak checker sees
// arrays left behind.
TEST_F(AbiTest, ObjectsEndWithTheirArrays) {
    // Ended through the exported delete function.
    iVorda* deleted = x_.VordaCreate();
    ASSERT_NE(deleted, nullptr);
    ASSERT_EQ(x_.VordaInit(kX1, kX2, kX3, 0.01f, 0, deleted), 0);
    x_.VordaDelete(deleted);

    // Ended through the release slot instead; after release, VordaDelete must not be called on
    // this object.
    iVorda* released = x_.VordaCreate();
    ASSERT_NE(released, nullptr);
    ASSERT_EQ(x_.VordaInit(kX1, kX2, kX3, 0.01f, 0, released), 0);
    SlotOf<ReleaseSlot>(released, kRelease)(released);
}

// SetOnChangeState(nullptr) returns -1. Yet Init's failure below reaches no callback and Kinds
// stays empty, which shows the null replaced RecordKind anyway.
TEST_F(AbiTest, NullCallbackIsStoredAndRefused) {
    iVorda* obj = x_.VordaCreate();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(x_.SetOnChangeState(RecordKind, obj), 0);
    EXPECT_EQ(x_.SetOnChangeState(nullptr, obj), -1);
    // 31 is odd, so Init fails, and the error text names all three dimensions.
    EXPECT_EQ(x_.VordaInit(10, 20, 31, 0.01f, 0, obj), -1);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(ErrorText(obj),
              " Error: Grid dimensions must be divisible on 2:  X1=10  X2=20  X3=31  ");
    x_.VordaDelete(obj);
}

// The thread count is an export beside the interface: found by name, refused
// outside 0..1024, and a run gives the same bits with one thread as with two.
TEST_F(AbiTest, ThreadCountKeepsTheResultsBitForBit) {
    using SetThreads = decltype(&::VordaSetThreads);
    // The export is looked up here because Exports has no field for it; a null object is refused
    // with -1.
    SetThreads set_threads = nullptr;
    ASSERT_TRUE(Resolve(library_, "VordaSetThreads", set_threads));
    EXPECT_EQ(set_threads(1, nullptr), -1);

    // Each call builds a fresh object with the same room, driver, walls and task. Only the thread
    // count differs, and the call returns copies of the pressure and SPL arrays.
    const auto run = [&](int32_t threads) {
        iVorda* obj = x_.VordaCreate();
        EXPECT_EQ(x_.VordaInit(kX1, kX2, kX3, 0.01f, 0, obj), 0);
        // -1 and 1025 lie just outside the accepted range of 0 to 1024.
        for (int32_t bad : {-1, 1025}) EXPECT_EQ(set_threads(bad, obj), -1);
        EXPECT_EQ(set_threads(threads, obj), 0);
        DriverParameters d{6.0f, 0.0005f, 100.0f, 1.0f, 0.5f, 3.0f, 0.0f, 10, 8, 8, 0, 0, 0, 0, 0};
        x_.VordaGetDriverDataFromTS(&d, obj);
        x_.VordaSetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3,
                                    d.Mms, d.Cms, d.Rms, d.BL, d.Radius, obj);
        const std::vector<uint8_t> walls = Baffle();
        x_.VordaSetWalls(walls.data(), obj);
        x_.VordaSetTask(0.0005f, 0.002f, 1000.0f, 2.83f, 0.0f, 0, 50, 0x010100u, obj);
        std::vector<float> pressure(kCells), spl(kHalfCells), phase(kHalfCells);
        EXPECT_EQ(x_.VordaStartSimulation(pressure.data(), spl.data(), phase.data(), obj), 0);
        x_.VordaDelete(obj);
        return std::make_pair(pressure, spl);
    };
    // Compared with memcmp rather than float equality, so even +0 against -0 or NaNs with
    // different payload bits count as differences.
    const auto one = run(1), two = run(2);
    EXPECT_EQ(std::memcmp(one.first.data(), two.first.data(), kCells * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(one.second.data(), two.second.data(), kHalfCells * sizeof(float)), 0);
}

// The faces' walls are exports beside the interface too, found by name; a
// null object is refused rather than followed.
TEST_F(AbiTest, FaceWallsAreFoundByNameAndRefuseANullObject) {
    using SetFaces = decltype(&::VordaSetFaceWalls);
    using GetFaces = decltype(&::VordaGetFaceWalls);
    // Looked up by name, as with the thread count; ASSERT stops the test before any call through a
    // null pointer.
    SetFaces set_faces = nullptr;
    GetFaces get_faces = nullptr;
    ASSERT_TRUE(Resolve(library_, "VordaSetFaceWalls", set_faces));
    ASSERT_TRUE(Resolve(library_, "VordaGetFaceWalls", get_faces));
    const float faces[6] = {1, 0, 0.5f, 0, 0, 1};
    float got[6] = {};
    // Both calls are refused with -1 while there is no object, before the arrays are used.
    EXPECT_EQ(set_faces(faces, nullptr), -1);
    EXPECT_EQ(get_faces(got, nullptr), -1);
    iVorda* obj = x_.VordaCreate();
    EXPECT_EQ(set_faces(faces, obj), 0);
    EXPECT_EQ(get_faces(got, obj), 0);
    // The six face values must come back exactly.
    EXPECT_EQ(std::memcmp(got, faces, sizeof got), 0);
    x_.VordaDelete(obj);
}

} // namespace
