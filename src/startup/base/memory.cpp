/*
 * Sets glibc malloc's trim threshold and top padding, process-wide.
 */
#include "startup/base/memory.h"

#include <malloc.h>

namespace pdv::startup {

void keepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

}  // namespace pdv::startup
