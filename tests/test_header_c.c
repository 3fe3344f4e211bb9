/* The solver header as a C client sees it: it must compile as C11 and give the
 * records the layout the C++ side uses. */
#include "tarvo.h"

#include <stddef.h>

/* A state callback written in C. */
static void TARVO_CALL CountMessages(int32_t* value, int32_t* kind, const char* text,
                                     uint8_t* stop) {
    (void)text;
    if (*kind == TARVO_MSG_PROGRESS && *value >= 100) *stop = 1;
}

OnChangeState tarvo_c_callback(void) {
    return CountMessages;
}

/* Sizes and offsets of the records seen from C, in a fixed order: sizeof
 * DriverParameters, then the offsets of its 15 fields, sizeof Task, then the
 * offsets of its 10 fields. */
size_t tarvo_c_layout(size_t* out, size_t capacity) {
    const size_t layout[] = {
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
    const size_t count = sizeof layout / sizeof layout[0];
    size_t n;
    for (n = 0; n < count && n < capacity; ++n) out[n] = layout[n];
    return count;
}

/* The exports as C function pointer types: a client that loads the library
 * declares them this way. */
typedef iVorda*(TARVO_CALL* CreateFunction)(void);
typedef int32_t(TARVO_CALL* InitFunction)(int32_t, int32_t, int32_t, float, float, iVorda*);

int tarvo_c_exports_have_c_types(void) {
    CreateFunction create = 0;
    InitFunction init = 0;
    TarvoHandle handle = 0;
    return create == 0 && init == 0 && handle == 0 && TARVO_TEXT_SIZE == 200 &&
           TARVO_MSG_ERROR == 1000;
}
