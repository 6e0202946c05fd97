// The lists a JSON value holds: an array's items and an object's members.
//
// A list is one pointer to a heap block that holds its size, its capacity and its
// elements, so a value that holds one stays small, and an empty list allocates
// nothing. It offers the parts of std::vector's interface that the program uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace vl::json {

template <class T>
class List {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  List() = default;
  List(std::initializer_list<T> items) : List(items.begin(), items.end()) {}
  template <std::input_iterator It>
  List(It first, It last) {
    // Built at its exact size where the length is known (moving iterators included).
    if constexpr (std::sized_sentinel_for<It, It>) reserve(static_cast<size_t>(last - first));
    for (; first != last; ++first) emplace_back(*first);
  }
  List(const List& other) : List(other.begin(), other.end()) {}
  List(List&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  List& operator=(const List& other) {
    if (this != &other) *this = List(other);
    return *this;
  }
  List& operator=(List&& other) noexcept {
    List taken(std::move(other));
    std::swap(block_, taken.block_);
    return *this;
  }
  ~List() { freeBlock(block_); }

  size_t size() const { return block_ ? block_->size : 0; }
  size_t capacity() const { return block_ ? block_->capacity : 0; }
  bool empty() const { return size() == 0; }

  T* data() { return block_ ? elements(block_) : nullptr; }
  const T* data() const { return block_ ? elements(block_) : nullptr; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& front() { return *begin(); }
  const T& front() const { return *begin(); }
  T& back() { return end()[-1]; }
  const T& back() const { return end()[-1]; }

  void reserve(size_t n) {
    if (n > capacity()) moveTo(n);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size() < capacity()) {
      T* placed = ::new (static_cast<void*>(end())) T(std::forward<Args>(args)...);
      ++block_->size;
      return *placed;
    }
    // Built in the new block before the old elements move, as an argument may be one of them.
    Header* grown = allocate(std::max<size_t>(4, 2 * capacity()));
    T* placed;
    try {
      placed = ::new (static_cast<void*>(elements(grown) + size())) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(grown);
      throw;
    }
    adopt(grown);
    ++block_->size;
    return *placed;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() {
    back().~T();
    --block_->size;
  }

  iterator insert(const_iterator pos, T item) {
    size_t at = static_cast<size_t>(pos - begin());
    emplace_back(std::move(item));
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    T* from = begin() + (first - begin());
    T* kept = std::move(from + (last - first), end(), from);
    std::destroy(kept, end());
    if (block_) block_->size = static_cast<size_t>(kept - begin());
    return from;
  }
  void clear() { erase(begin(), end()); }

  friend bool operator==(const List& a, const List& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  struct Header {
    size_t size;
    size_t capacity;
  };
  static_assert(alignof(T) <= alignof(Header));

  static T* elements(Header* block) { return reinterpret_cast<T*>(block + 1); }
  static Header* allocate(size_t capacity) {
    auto* block = static_cast<Header*>(::operator new(sizeof(Header) + capacity * sizeof(T)));
    block->size = 0;
    block->capacity = capacity;
    return block;
  }
  static void freeBlock(Header* block) noexcept {
    if (!block) return;
    std::destroy_n(elements(block), block->size);
    ::operator delete(block);
  }

  void moveTo(size_t capacity) { adopt(allocate(capacity)); }
  // Moves the elements into `grown`, which becomes this list's block.
  void adopt(Header* grown) noexcept {
    std::uninitialized_move(begin(), end(), elements(grown));
    grown->size = size();
    freeBlock(std::exchange(block_, grown));
  }

  Header* block_ = nullptr;
};

// Removes the elements that satisfy `pred`, keeping the others in order; gives how many went.
template <class T, class Pred>
size_t erase_if(List<T>& list, Pred pred) {
  auto kept = std::remove_if(list.begin(), list.end(), pred);
  size_t removed = static_cast<size_t>(list.end() - kept);
  list.erase(kept, list.end());
  return removed;
}

}  // namespace vl::json
