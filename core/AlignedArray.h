#pragma once
// The program's dynamic array {data, count, capacity} on 16-byte aligned
// storage. Pushes grow the capacity by powers of two; resizes reserve
// exactly; a failed reserve empties the array.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/AlignedStorage.h"

namespace VELDRUN {

template <typename T>
class AlignedArray {
 public:
  T* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  AlignedArray() = default;
  AlignedArray(const AlignedArray& other) { CopyFrom(other); }
  AlignedArray(AlignedArray&& other) noexcept : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = other.capacity = 0;
  }
  AlignedArray& operator=(const AlignedArray& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  AlignedArray& operator=(AlignedArray&& other) noexcept {
    if (this != &other) {
      Release();
      data = other.data;
      count = other.count;
      capacity = other.capacity;
      other.data = nullptr;
      other.count = other.capacity = 0;
    }
    return *this;
  }
  ~AlignedArray() { Release(); }

  // Grows the storage to exactly n elements. On failure the array is emptied
  // and null returned.
  T* Reserve(uint32_t n) {
    if (capacity >= n) return data;
    if (static_cast<uint64_t>(n) * sizeof(T) > (uint64_t{1} << 40)) {
      Release();
      return nullptr;
    }
    T* fresh = static_cast<T*>(AlignedAlloc(static_cast<size_t>(n) * sizeof(T)));
    if (!fresh) {
      Release();
      return nullptr;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (count) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data), count * sizeof(T));
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        new (fresh + i) T(std::move(data[i]));
        data[i].~T();
      }
    }
    AlignedFree(data);
    data = fresh;
    capacity = n;
    return data;
  }

  // Appends a copy; returns the new element or null when growth failed.
  T* PushBack(const T& value) {
    if (count == capacity) {
      if (data && &value >= data && &value < data + count) {
        T copy(value);
        return PushBack(std::move(copy));
      }
      if (!Grow()) return nullptr;
    }
    T* slot = new (data + count) T(value);
    ++count;
    return slot;
  }
  T* PushBack(T&& value) {
    if (count == capacity) {
      if (data && &value >= data && &value < data + count) {
        T moved(std::move(value));  // the slot moves with the storage
        return PushBack(std::move(moved));
      }
      if (!Grow()) return nullptr;
    }
    T* slot = new (data + count) T(std::move(value));
    ++count;
    return slot;
  }

  // Sets the count; new elements are zero-filled (trivial types) or default
  // constructed. Returns data, or null when n is 0 or growth failed.
  T* Resize(uint32_t n) {
    if (n == count) return n ? data : nullptr;
    if (n < count) {
      DestroyRange(n, count);
      count = n;
      return n ? data : nullptr;
    }
    if (!Reserve(n)) return nullptr;
    ConstructRange(count, n);
    count = n;
    return data;
  }
  T* ResizeZero(uint32_t n) { return Resize(n); }

  // Replaces the contents with n elements from a buffer (n = 0 frees).
  bool Assign(const T* src, uint32_t n) {
    if (n == 0) {
      Release();
      return true;
    }
    if (!src) return false;
    Resize(0);
    if (!Reserve(n)) return false;
    for (uint32_t i = 0; i < n; ++i) new (data + i) T(src[i]);
    count = n;
    return true;
  }

  // Resize whose new bytes are filled with a value (byte arrays).
  T* ResizeFill(uint32_t n, const T& value) {
    uint32_t old = count;
    if (n > old) {
      if (!Reserve(n)) return nullptr;
      for (uint32_t i = old; i < n; ++i) new (data + i) T(value);
      count = n;
      return data;
    }
    return Resize(n);
  }

  // Appends copies of every element of another array.
  bool Append(const AlignedArray& other) {
    if (&other == this) {
      AlignedArray copy(other);
      return Append(copy);
    }
    if (!Reserve(count + other.count) && count + other.count) return false;
    for (uint32_t i = 0; i < other.count; ++i) new (data + count + i) T(other.data[i]);
    count += other.count;
    return true;
  }

  void Erase(uint32_t index) {
    if (index >= count) return;
    for (uint32_t i = index; i + 1 < count; ++i) data[i] = std::move(data[i + 1]);
    DestroyRange(count - 1, count);
    --count;
  }

  // Destroys every element (last to first) and frees the storage.
  void Release() {
    if (data) {
      for (uint32_t i = count; i > 0; --i) data[i - 1].~T();
      AlignedFree(data);
    }
    data = nullptr;
    count = capacity = 0;
  }
  void Free() { Release(); }
  void FreeStorage() { Release(); }

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
  T& back() { return data[count - 1]; }

 private:
  bool Grow() {
    uint32_t next = NextCapacity();
    return next != 0 && Reserve(next) != nullptr;
  }
  // Smallest power of two above count; 0 (a reserve that fails) when that
  // does not fit in 32 bits.
  uint32_t NextCapacity() const {
    uint64_t cap = 1;
    while (cap <= count) cap <<= 1;
    return cap > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(cap);
  }
  void ConstructRange(uint32_t from, uint32_t to) {
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>) {
      std::memset(static_cast<void*>(data + from), 0, (to - from) * sizeof(T));
    } else {
      for (uint32_t i = from; i < to; ++i) new (data + i) T();
    }
  }
  void DestroyRange(uint32_t from, uint32_t to) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = to; i > from; --i) data[i - 1].~T();
    }
  }
  void CopyFrom(const AlignedArray& other) {
    if (!other.count || !Reserve(other.count)) return;
    for (uint32_t i = 0; i < other.count; ++i) new (data + i) T(other.data[i]);
    count = other.count;
  }
};

// Shared ownership of model objects, motions and the physics world.
template <typename T>
using SharedHandle = std::shared_ptr<T>;

}  // namespace VELDRUN
