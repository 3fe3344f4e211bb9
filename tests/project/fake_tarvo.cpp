// A solver library that lacks VordaDelete: what a broken installation looks like.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void* VordaCreate() { return nullptr; }
extern "C" __attribute__((visibility("default"))) int32_t VordaVersion(char*, int32_t*, int32_t*,
                                                                       int32_t*) {
    return 0;
}
