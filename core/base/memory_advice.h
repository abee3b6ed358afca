#pragma once
// Memory advice for large buffers. Advice only: it never fails and never
// changes what the buffer holds.
#include <cstddef>

namespace quen::base {

// Asks for huge pages over the whole 2 MiB pages inside [data, data + size)
// before the buffer is first written: far fewer page faults for a buffer of
// many MiB. Buffers under 4 MiB are left alone.
void advise_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace quen::base
