/*
 * Holds either a value or an error, so a function can return both with a plain return: a value
 * converts by itself, an error comes through fail() and Unexpected. The caller tests has_value()
 * before reading value() or error(), since reading the wrong side trips an assert. The void form
 * keeps a flag in place of a value.
 */
#pragma once
// A value or an error, as a plain return value (errors are values here, never
// exceptions across library borders). Small stand-in for C++23 std::expected.
#include <cassert>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace quen::base {

template <class E>
struct Unexpected {
  E error;
};

// fail(e) builds the error side of any Expected<T, E>.
template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  // The side is picked by position, so T and E may be the same type, such as std::string for both.
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Takes whatever T can be built from, such as an int for a std::size_t. T itself and Expected
  // are shut out, so they reach the constructor above and the copy or move constructors.
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                          !std::is_same_v<std::decay_t<U>, Expected>,
                                      int> = 0>
  Expected(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class G>
  Expected(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(v_); }
  const T& value() const& { assert(has_value()); return std::get<0>(v_); }
  // Moving the value out leaves the index at 0, so has_value() still says true afterwards.
  T&& value() && { assert(has_value()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!has_value()); return std::get<1>(v_); }
  const E& error() const& { assert(!has_value()); return std::get<1>(v_); }
  E&& error() && { assert(!has_value()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Expected<void, E>: success carries nothing.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> e) : e_(E(std::move(e.error))), ok_(false) {}

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void value() const { assert(ok_); }
  E& error() & { assert(!ok_); return *e_; }
  const E& error() const& { assert(!ok_); return *e_; }
  E&& error() && { assert(!ok_); return std::move(*e_); }

 private:
  // Empty on success, so E needs no default constructor.
  std::optional<E> e_;
  bool ok_ = true;
};

}  // namespace quen::base
