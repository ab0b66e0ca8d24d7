// The C runtime's heap behind the memory manager and every new: what the
// platform may watch of it.
#pragma once

#include <cstddef>

namespace MemoryManager {

// Shown each block the C runtime's heap hands out (made or resized), so that
// the platform can ask for large pages where the heap has grown; null: none.
using FreshBlockFn = void (*)(void* block, size_t size);
void SetFreshBlockWatch(FreshBlockFn fn);

}  // namespace MemoryManager
