#pragma once
// RecordBody: the Markdown body of a record, read as a view into bytes that
// it keeps alive. A record read from an opened vault shares its file's
// decrypted bytes with the vault's file map, so the vault holds each body
// once; a body made from a text owns a copy of it. Either way the bytes are
// SecureBytes, wiped when their last holder lets them go.
//
// Copies share the bytes; a moved-from body is empty.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/secure_bytes.h"

namespace quen::records {

class RecordBody {
 public:
  RecordBody() = default;
  // A copy of `text`.
  RecordBody(std::string_view text);  // NOLINT: a body is given as text
  RecordBody(const std::string& text) : RecordBody(std::string_view(text)) {}  // NOLINT
  RecordBody(const char* text) : RecordBody(std::string_view(text)) {}  // NOLINT
  // The part `text` of `bytes`, shared: `text` must lie inside them.
  RecordBody(std::shared_ptr<const base::SecureBytes> bytes, std::string_view text) noexcept;

  RecordBody(const RecordBody&) = default;
  RecordBody& operator=(const RecordBody&) = default;
  RecordBody(RecordBody&& other) noexcept;
  RecordBody& operator=(RecordBody&& other) noexcept;

  std::string_view view() const noexcept { return text_; }
  operator std::string_view() const noexcept { return text_; }  // NOLINT: read wherever a text is
  std::size_t size() const noexcept { return text_.size(); }
  bool empty() const noexcept { return text_.empty(); }
  const char* data() const noexcept { return text_.data(); }

  friend bool operator==(const RecordBody& a, std::string_view b) noexcept { return a.text_ == b; }

 private:
  std::shared_ptr<const base::SecureBytes> bytes_;
  // Never a null pointer, as a std::string's is not, even when empty: the
  // text goes to functions that may not take one (memcpy, C libraries).
  std::string_view text_ = "";
};

}  // namespace quen::records
