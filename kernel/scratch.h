// Scratch memory for one call of a procedure.
//
// Every procedure takes the scratch arrays it needs from the heap and gives
// them back before it returns, on every path. Scratch<T> is the only way the
// suite allocates: it never throws, computes the byte count in size_t with
// overflow checks, and treats a negative or unrepresentable element count as a
// failed allocation, so callers test one thing (ok()) and take the failure path
// their procedure names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kernel {

// Raw allocation behind Scratch; returns nullptr on failure. Zero bytes still
// yield a distinct, releasable block.
void* ScratchAllocate(std::size_t bytes) noexcept;
void ScratchRelease(void* block) noexcept;

// Byte count of a*b*c elements of the given size, or 0 with ok = false when a
// factor is negative or the product does not fit in size_t.
inline std::size_t ScratchBytes(long long a, long long b, long long c,
                                std::size_t element, bool& ok) noexcept {
  ok = false;
  if (a < 0 || b < 0 || c < 0) return 0;
  std::size_t total = element;
  for (long long factor : {a, b, c}) {
    const auto f = static_cast<unsigned long long>(factor);
    if (f > SIZE_MAX) return 0;
    const auto fs = static_cast<std::size_t>(f);
    if (fs != 0 && total > SIZE_MAX / fs) return 0;
    total *= fs;
  }
  ok = true;
  return total;
}

template <class T>
class Scratch {
 public:
  // Room for a*b*c elements of T, uninitialised.
  explicit Scratch(long long a, long long b = 1, long long c = 1) noexcept {
    bool ok = false;
    const std::size_t bytes = ScratchBytes(a, b, c, sizeof(T), ok);
    if (ok) data_ = static_cast<T*>(ScratchAllocate(bytes));
  }
  ~Scratch() { ScratchRelease(data_); }

  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool ok() const noexcept { return data_ != nullptr; }
  T* get() const noexcept { return data_; }
  T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  T* data_ = nullptr;
};

}  // namespace kernel
