#pragma once
// Every block of the process's C++ heap is zeroed when it is released.
//
// Decrypted record texts (bodies, front-matter texts and JSON values, the
// index's records, the copies made while parsing, searching and answering
// queries) live in ordinary std::string and nlohmann::json storage. Rather
// than give each of those containers an allocator type of its own (which
// would miss every plain copy), zeroing_heap.cpp replaces the global
// operator new and delete: new takes its block from malloc, delete zeroes the
// block's whole usable size (capacity included) and then frees it. So when a
// lock drops the open vault, no freed block still holds record text.
//
// Blocks that C libraries take with malloc directly are not covered; record
// text handed to them is kept short-lived (see the wipe test).
//
// The replacement is linked into every program that links quen_base;
// zeroing_heap_linked() names the object so that it is never dropped.
#include <cstddef>

namespace quen::base {

// True; calling it keeps the replacement operators in the program.
bool zeroing_heap_linked() noexcept;

// Observers of the heap for benchmarks and tests (memory accounting): called
// with each block and its usable size, `allocated` after new takes it and
// `released` after delete has zeroed it, just before it is freed. Null for
// none. Must be set before other threads allocate and be thread-safe.
using HeapHook = void (*)(void* block, std::size_t usable_size) noexcept;
void set_heap_hooks(HeapHook allocated, HeapHook released) noexcept;

}  // namespace quen::base
