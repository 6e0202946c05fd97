// The texts of commands and flags (names, use lines, descriptions, usage).
//
// Nearly all of them are static: string literals, or rows of the tables that
// generated commands are built from. A Text borrows those instead of copying
// them, so building the whole tree at every start-up allocates only for the
// texts put together at registration, which it owns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::cmdline {

class Text : public std::string_view {
 public:
  Text() = default;
  // A string literal (or another array of static storage): borrowed.
  template <std::size_t N>
  Text(const char (&literal)[N]) : std::string_view(literal) {}  // NOLINT: implicit by design
  // A text built at run time: owned.
  Text(std::string built) : owned_(std::move(built)) { view() = owned_; }  // NOLINT: implicit by design
  // Borrows a text that outlives every command holding it, such as a row of a
  // static table.
  static Text borrow(std::string_view lasting) {
    Text text;
    text.view() = lasting;
    return text;
  }

  Text(const Text& other) : std::string_view() { *this = other; }
  Text(Text&& other) noexcept : std::string_view() { *this = std::move(other); }
  Text& operator=(const Text& other) {
    if (this != &other) {
      owned_ = other.owned_;
      view() = other.owns() ? std::string_view(owned_) : other.view();
    }
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      const bool owned = other.owns();
      owned_ = std::move(other.owned_);
      view() = owned ? std::string_view(owned_) : other.view();
      other.view() = {};
    }
    return *this;
  }

  // The view is the text; moving its ends would detach it from what it owns.
  void remove_prefix(size_type) = delete;
  void remove_suffix(size_type) = delete;
  void swap(std::string_view&) = delete;

 private:
  std::string_view& view() { return *this; }
  const std::string_view& view() const { return *this; }
  bool owns() const { return data() == owned_.data(); }

  std::string owned_;
};

}  // namespace vl::cmdline
