#include "core/base/zeroing_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace quen::base {
namespace {

// What the release hook saw of the block under watch.
std::atomic<void*> g_watched{nullptr};
std::atomic<std::size_t> g_watched_size{0};
std::atomic<bool> g_watched_zero{false};

void on_released(void* block, std::size_t size) noexcept {
  if (block != g_watched.load()) return;
  const auto* bytes = static_cast<const unsigned char*>(block);
  g_watched_size = size;
  g_watched_zero = std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

struct Watch {
  explicit Watch(const void* block) {
    g_watched = const_cast<void*>(block);
    g_watched_size = 0;
    g_watched_zero = false;
    set_heap_hooks(nullptr, on_released);
  }
  ~Watch() {
    set_heap_hooks(nullptr, nullptr);
    g_watched = nullptr;
  }
};

// A string's whole capacity is zeroed when it is freed, also the part past
// its size that held a longer text before.
TEST(ZeroingHeap, AFreedStringBlockIsZeroedOverItsWholeCapacity) {
  ASSERT_TRUE(zeroing_heap_linked());
  auto text = std::make_unique<std::string>(200, 'x');
  text->resize(10);  // the 190 bytes past the size still hold 'x'
  Watch watch(text->data());
  text.reset();
  EXPECT_GE(g_watched_size.load(), 201u);
  EXPECT_TRUE(g_watched_zero.load());
}

TEST(ZeroingHeap, ArraysAndAlignedBlocksToo) {
  struct alignas(64) Wide {
    unsigned char bytes[128];
  };
  {
    auto* array = new unsigned char[300];
    std::fill(array, array + 300, 0xAB);
    Watch watch(array);
    delete[] array;
    EXPECT_GE(g_watched_size.load(), 300u);
    EXPECT_TRUE(g_watched_zero.load());
  }
  {
    auto* wide = new Wide;
    std::fill(std::begin(wide->bytes), std::end(wide->bytes), 0xCD);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    Watch watch(wide);
    delete wide;
    EXPECT_GE(g_watched_size.load(), sizeof(Wide));
    EXPECT_TRUE(g_watched_zero.load());
  }
}

}  // namespace
}  // namespace quen::base
