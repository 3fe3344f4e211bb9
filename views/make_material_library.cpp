// Writes the default material library to the file named on the command line,
// so the shipped "material.m3d" is produced by the build from the same code
// the program falls back to, rather than kept as a binary in the sources.
#include "material_library.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output material.m3d>\n", argc > 0 ? argv[0] : "");
        return 2;
    }
    QString error;
    if (!aurivo::TMaterialLibrary::Defaults().SaveToFile(QString::fromLocal8Bit(argv[1]), error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
