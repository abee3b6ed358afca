#pragma once
// SecureBytes: the one buffer type for secret material (code keys, code texts,
// passwords, decrypted vault and attachment bytes). Its allocator overwrites
// the whole allocated capacity with zeros before the memory is released, so a
// destroyed, resized or reallocated buffer leaves no copy behind. A moved-from
// buffer hands its memory over and holds nothing.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quen::base {

// Overwrites n bytes at p with zeros in a way the compiler cannot drop.
void wipe(void* p, std::size_t n) noexcept;

template <class T>
struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() noexcept = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const ZeroingAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

inline SecureBytes secure_copy(std::span<const std::uint8_t> bytes) {
  return SecureBytes(bytes.begin(), bytes.end());
}
inline SecureBytes secure_copy(std::string_view text) {
  // Byte pointers, so that the copy is one memmove rather than a loop.
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  return SecureBytes(first, first + text.size());
}
inline std::string_view as_text(const SecureBytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Wipes a std::string's whole buffer (capacity included) and empties it. For
// the few places where a library hands secret text over as std::string.
void wipe_string(std::string& s) noexcept;

}  // namespace quen::base
