// The program's configuration file, read at start-up and written back at the
// end with what was read. What was written must read again to the same
// position and skin, and the recent list must come back in front.
#include "fuzz_support.h"

#include "configuration.h"

#include <QCoreApplication>

namespace fs = std::filesystem;
using namespace aurivo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Never destroyed: Qt's own statics may be gone by the time it would be.
    if (!QCoreApplication::instance()) new QCoreApplication(*argc, *argv);
    (void)fuzz::WorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = fuzz::WorkFolder() / "aurivo.xml";
    const QString name = QString::fromStdString(path.string());
    fuzz::WriteBytes(path, data, size);

    Configuration config;
    QString error;
    const Configuration::Settings read = config.Load(name, error);
    if (!read.hasRecent) return 0; // the program keeps its defaults
    fuzz::Expect(error.isEmpty(), "a configuration read to the end reports an error");
    if (!config.Save(name, read.geometry, read.skin, read.recent, error))
        fuzz::Fail("a configuration that was read cannot be saved: " + error.toStdString());

    Configuration again;
    const Configuration::Settings back = again.Load(name, error);
    fuzz::Expect(error.isEmpty() && back.hasRecent, "a saved configuration cannot be read");
    fuzz::Expect(back.geometry == read.geometry, "the saved window position changed");
    fuzz::Expect(back.skin == read.skin, "the saved skin changed");
    fuzz::Expect(back.recent.mid(0, read.recent.size()) == read.recent,
                 "the saved recent list changed");
    return 0;
}
