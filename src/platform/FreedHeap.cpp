/*
 * Hands every free page of the C library's pools back through malloc_trim(0).
 */
#include "platform/FreedHeap.h"

#include <malloc.h>

namespace tessaly {

void returnFreedHeapToSystem() { malloc_trim(0); }

}  // namespace tessaly
