/*
 * Backs the global operator new and delete with malloc and free, and overwrites a block with zeros
 * before it goes back to the C heap. The forms of new end in allocate or allocate_aligned, and the
 * forms of delete end in release, so the policy sits in three functions. Two process-wide atomic
 * hooks can watch blocks come and go.
 */
#include "core/base/zeroing_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/base/secure_bytes.h"

namespace {

// Null means no observer. Both hooks start null by constant initialisation, so a new or delete
// during static start-up can already load them.
std::atomic<quen::base::HeapHook> g_allocated{nullptr};
std::atomic<quen::base::HeapHook> g_released{nullptr};

// Reports the usable size, the same measure release reports, so an observer's totals balance. The
// hook runs inside operator new: one that itself uses new comes back here.
void* noted(void* p) noexcept {
  if (quen::base::HeapHook hook = g_allocated.load(std::memory_order_relaxed)) hook(p, ::malloc_usable_size(p));
  return p;
}

void* allocate(std::size_t n) {
  // malloc(0) may return null, which would look like exhaustion, while new must give a real
  // pointer even for zero bytes.
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = std::malloc(n)) return noted(p);
    // An installed handler may free memory, so the request is retried after it; without a handler
    // the loop ends in bad_alloc.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_aligned(std::size_t n, std::align_val_t align) {
  // posix_memalign refuses alignments below a pointer's size, so 4 becomes 8 on a 64-bit system.
  const std::size_t a = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(align);
  if (n == 0) n = 1;
  for (;;) {
    void* p = nullptr;
    if (::posix_memalign(&p, a, n) == 0) return noted(p);
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The whole usable block is zeroed, not just the size asked for: a string's
// capacity beyond its size held earlier, longer texts.
void release(void* p) noexcept {
  if (p == nullptr) return;
  const std::size_t size = ::malloc_usable_size(p);
  quen::base::wipe(p, size);
  if (quen::base::HeapHook hook = g_released.load(std::memory_order_relaxed)) hook(p, size);
  std::free(p);
}

}  // namespace

namespace quen::base {
bool zeroing_heap_linked() noexcept { return true; }
void set_heap_hooks(HeapHook allocated, HeapHook released) noexcept {
  g_allocated.store(allocated);
  g_released.store(released);
}
}  // namespace quen::base

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size and alignment arguments are ignored: malloc knows the block's size, and free also takes
// blocks from posix_memalign.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
