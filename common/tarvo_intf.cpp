/*
 * Binds the solver library at run time through one process-wide Binding, which holds the loaded
 * QLibrary, the resolved entry points and the text of the last load error. LoadTarvoLibFrom loads
 * the library once, insists on the three core entry points and resolves the others as optional.
 * The Proc accessors hand out whatever was resolved, so an optional one is null when the library
 * lacks it. The state callback passes each solver report to the controller's current run state and
 * answers the run's stop flag.
 */
#include "tarvo_intf.h"

#include <limits>

#include "tarvo_class.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTextCodec>

#include <memory>

namespace aurivo {
namespace {

// Process-wide state of the binding: one library per process.
struct Binding {
    std::unique_ptr<QLibrary> library;
    bool loaded = false;
    VordaCreateFn create = nullptr;
    VordaDeleteFn destroy = nullptr;
    VordaVersionFn version = nullptr;
    VordaSetThreadsFn setThreads = nullptr;
    VordaStartBroadbandFn startBroadband = nullptr;
    VordaSetFaceWallsFn setFaceWalls = nullptr;
    VordaInitSlabFn initSlab = nullptr;
    VordaSetSlabLinkFn setSlabLink = nullptr;
    VordaGetSettleChangeFn getSettleChange = nullptr;
    QString error;
};

// A function-local static, built on the first call and shared by every function here, so the
// process holds one binding.
Binding& TheBinding() {
    static Binding binding;
    return binding;
}

} // namespace

QString TarvoLibFileName() {
#if defined(_WIN32)
    return QStringLiteral("tarvo.dll");
#elif defined(__APPLE__)
    return QStringLiteral("libtarvo.dylib");
#else
    return QStringLiteral("libtarvo.so");
#endif
}

QString ProgramFolder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    // Without an application object: the executable's own link.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // When /proc/self/exe does not exist, the current directory is used instead.
    return self.exists() ? QFileInfo(self.symLinkTarget()).absolutePath() : QDir::currentPath();
}

bool LoadTarvoLib() {
    // Only the program's own folder: never the current directory or a search path.
    return LoadTarvoLibFrom(QDir(ProgramFolder()).filePath(TarvoLibFileName()));
}

bool LoadTarvoLibFrom(const QString& path) {
    Binding& b = TheBinding();
    // Once loaded, a later call returns true at once, even for a different path.
    if (b.loaded) return true;
    auto library = std::make_unique<QLibrary>(path);
    // A failed load changes only the error text and leaves loaded false, so a later call can try
    // again.
    if (!library->load()) {
        b.error = library->errorString();
        return false;
    }
    struct Entry {
        const char* name;
        QFunctionPointer address;
    };
    // The order matters: entries 0, 1 and 2 are cast below to create, destroy and version.
    Entry entries[] = {
        {"VordaCreate", nullptr}, {"VordaDelete", nullptr}, {"VordaVersion", nullptr}};
    for (Entry& e : entries) {
        e.address = library->resolve(e.name);
        if (e.address == nullptr) {
            b.error = QStringLiteral("Assertion failure (tarvoIntf): the solver library %1 has no "
                                     "entry point %2; the installation is broken")
                          .arg(path, QString::fromLatin1(e.name));
            // The library is unloaded before the throw, so the binding keeps nothing and stays
            // unloaded.
            library->unload();
            throw TarvoLibBroken(b.error.toStdString());
        }
    }
    b.create = reinterpret_cast<VordaCreateFn>(entries[0].address);
    b.destroy = reinterpret_cast<VordaDeleteFn>(entries[1].address);
    b.version = reinterpret_cast<VordaVersionFn>(entries[2].address);
    // Optional: a library without it runs with its default threads.
    b.setThreads = reinterpret_cast<VordaSetThreadsFn>(library->resolve("VordaSetThreads"));
    b.startBroadband =
        reinterpret_cast<VordaStartBroadbandFn>(library->resolve("VordaStartBroadband"));
    b.setFaceWalls = reinterpret_cast<VordaSetFaceWallsFn>(library->resolve("VordaSetFaceWalls"));
    b.initSlab = reinterpret_cast<VordaInitSlabFn>(library->resolve("VordaInitSlab"));
    b.setSlabLink = reinterpret_cast<VordaSetSlabLinkFn>(library->resolve("VordaSetSlabLink"));
    b.getSettleChange =
        reinterpret_cast<VordaGetSettleChangeFn>(library->resolve("VordaGetSettleChange"));
    // The library is kept and loaded is set only after all three core entry points have resolved.
    b.library = std::move(library);
    b.loaded = true;
    b.error.clear();
    return true;
}

QString TarvoLibError() {
    return TheBinding().error;
}

void FreeTarvoLib() {
    Binding& b = TheBinding();
    if (!b.loaded) return;
    b.library->unload();
    b.library.reset();
    b.loaded = false;
    b.create = nullptr;
    b.destroy = nullptr;
    b.version = nullptr;
    b.setThreads = nullptr;
    b.startBroadband = nullptr;
    b.setFaceWalls = nullptr;
}

bool TarvoLibLoaded() {
    return TheBinding().loaded;
}
VordaCreateFn VordaCreateProc() {
    return TheBinding().create;
}
VordaDeleteFn VordaDeleteProc() {
    return TheBinding().destroy;
}
VordaVersionFn VordaVersionProc() {
    return TheBinding().version;
}
VordaSetThreadsFn VordaSetThreadsProc() {
    return TheBinding().setThreads;
}
VordaStartBroadbandFn VordaStartBroadbandProc() {
    return TheBinding().startBroadband;
}
VordaSetFaceWallsFn VordaSetFaceWallsProc() {
    return TheBinding().setFaceWalls;
}
VordaInitSlabFn VordaInitSlabProc() {
    return TheBinding().initSlab;
}
VordaSetSlabLinkFn VordaSetSlabLinkProc() {
    return TheBinding().setSlabLink;
}
VordaGetSettleChangeFn VordaGetSettleChangeProc() {
    return TheBinding().getSettleChange;
}

float SettleChangeOf(iVorda* solver) {
    const VordaGetSettleChangeFn settle = VordaGetSettleChangeProc();
    float change = 0;
    // Without the entry point the switch gets -1 and returns NaN. A result of 0 with change 0.02
    // returns 0.02. Any code other than 0 or 1 also gives NaN.
    switch (settle != nullptr ? settle(&change, solver) : -1) {
    case 0:
        return change;
    case 1: // shorter than two periods: nothing shows it settled
        return std::numeric_limits<float>::infinity();
    default:
        return std::numeric_limits<float>::quiet_NaN();
    }
}

QString SolverText(const char* text) {
    if (text == nullptr) return {};
    // The codec is looked up once. Without it, Latin-1 maps each byte to the code point of the
    // same value.
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec != nullptr ? codec->toUnicode(text) : QString::fromLatin1(text);
}

QString MessageKindName(int32_t kind) {
    switch (kind) {
    case TARVO_MSG_PROGRESS:
        return QStringLiteral("PROGRESS");
    case TARVO_MSG_TRACE:
        return QStringLiteral("TRACE");
    case TARVO_MSG_STRANGE:
        return QStringLiteral("STRANGE");
    case TARVO_MSG_CUDA:
        return QStringLiteral("CUDA");
    case TARVO_MSG_ERROR:
        return QStringLiteral("ERROR");
    default:
        return QStringLiteral("???");
    }
}

void TARVO_CALL TarvoStateCallback(int32_t* value, int32_t* kind, const char* text, uint8_t* stop) {
    const std::shared_ptr<TarvoRunState> state = CurrentRunState();
    // With no controller, the report is dropped and stop is not written.
    if (!state) return;
    // After the report, stop is answered with 0xFF while StopFlag is nonzero and 0 otherwise, so
    // each report gives the solver a chance to see a stop request.
    ReportSolverState(state, *kind, *value, text);
    *stop = state->StopFlag.load() != 0 ? 0xFF : 0;
}

} // namespace aurivo
