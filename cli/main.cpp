// aurivo-cli: runs projects without the windows.
#include "demo.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return aurivo::cli::RunDemo();
    std::fprintf(stderr, "usage: aurivo-cli demo\n"
                         "  demo   run the bundled sample room at 50, 100, 200 and 500 Hz\n");
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
               ? 0
               : 2;
}
