/*
 * Builds and moves record bodies, keeping the text view in step with the bytes under it and its
 * pointer non-null.
 */
#include "core/records/record_body.h"

#include <utility>

namespace quen::records {

RecordBody::RecordBody(std::string_view text) {
  if (text.empty()) return;
  auto owned = std::make_shared<base::SecureBytes>(base::secure_copy(text));
  text_ = base::as_text(*owned);
  bytes_ = std::move(owned);
}

RecordBody::RecordBody(std::shared_ptr<const base::SecureBytes> bytes, std::string_view text) noexcept
    : bytes_(std::move(bytes)), text_(text.data() == nullptr ? std::string_view("") : text) {}

// Moving a string_view only copies it, so the old text is exchanged for "" or it would still point
// at bytes given away.
RecordBody::RecordBody(RecordBody&& other) noexcept
    : bytes_(std::move(other.bytes_)), text_(std::exchange(other.text_, "")) {}

RecordBody& RecordBody::operator=(RecordBody&& other) noexcept {
  if (this != &other) {
    bytes_ = std::move(other.bytes_);
    text_ = std::exchange(other.text_, "");
  }
  return *this;
}

}  // namespace quen::records
