// Ascending sort used by every test on order statistics.
//
// The order is the total order on doubles in which NaN sorts after every
// number: numbers compare by <, any NaN is greater than every number, and
// NaNs are equivalent to one another.
//
// From kRadixMinimum values on, the sort is the kernel's least-significant-
// digit radix sort (kernel/radix_sort.h) of the values' bit patterns, O(n):
// NaNs are set aside, and each number's pattern is mapped to an unsigned key
// whose order is the numeric order (the sign bit set on non-negative values,
// every bit flipped on negative ones), sorted by digits of 11 bits (13 bits
// from kWideMinimum values on). Keys
// keep every bit, so the numbers come back exactly. The result differs from a
// comparison sort's only where the order has ties that are not identities:
// -0 lands before +0 (they compare equal), and the NaNs keep their input
// order. Every statistic of the library is blind to both: zeros of either
// sign give the same sums, differences and normal probabilities, and a NaN
// anywhere stops a test or is ignored by its comparisons.
//
// Below kRadixMinimum values, or when the key workspace cannot be had, it is
// introsort (std::sort) under the same order: a strict weak ordering for
// every input, so data with NaNs are sorted safely (plain < is not a strict
// weak ordering once NaNs are present, and std::sort may then read outside
// the range).
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/radix_sort.h"
#include "kernel/scratch.h"

namespace bellshape {

namespace {

bool NumbersFirstThenNaN(double a, double b) {
  if (std::isnan(a)) return false;   // NaN is never less than anything
  if (std::isnan(b)) return true;    // every number is less than NaN
  return a < b;
}

// Digits of 11 bits (6 of them cover the 64-bit key) up to kWideMinimum
// values, of 13 bits (5 digits) from there on: one pass fewer where the
// 8192-row counts are small beside the data.
constexpr int kNarrowBits = 11;
constexpr int kWideBits = 13;
constexpr std::size_t kWideMinimum = 65536;

// The sample's values ordered by their bit patterns, NaNs set aside.
struct ByBitPattern {
  typedef double Record;
  typedef std::uint64_t Word;
  static bool SetAside(double x) { return std::isnan(x); }
  static std::uint64_t ToWord(double x) { return kernel::OrderedBits(x); }
  static double FromWord(std::uint64_t key) { return kernel::FromOrderedBits(key); }
  static std::uint64_t Key(std::uint64_t key) { return key; }
};

// 64-bit words holding the 32-bit counts of every digit.
template <int kDigitBits>
constexpr std::size_t CountWords() {
  return kernel::RadixDigits<kDigitBits>::kCountWords / 2;
}

}  // namespace

void SortAscending(double* values, int n) { SortAscendingCopy(values, n, values); }

void SortAscendingCopy(const double* data, int n, double* out) {
  if (data == nullptr || out == nullptr || n <= 0) return;
  if (n >= kRadixMinimum) {
    const std::size_t size = static_cast<std::size_t>(n);
    const bool wide = size >= kWideMinimum;
    const std::size_t countWords = wide ? CountWords<kWideBits>() : CountWords<kNarrowBits>();
    kernel::Scratch<std::uint64_t> work(static_cast<long long>(size + countWords));
    if (work.ok()) {
      // The keys in the first n words, the digit counts after them.
      auto* counts = reinterpret_cast<std::uint32_t*>(work.get() + size);
      if (wide) {
        kernel::RadixSort<kWideBits, ByBitPattern>(data, out, size, work.get(), counts);
      } else {
        kernel::RadixSort<kNarrowBits, ByBitPattern>(data, out, size, work.get(), counts);
      }
      return;
    }
  }
  if (out != data) {
    for (int i = 0; i < n; ++i) out[i] = data[i];
  }
  std::sort(out, out + n, NumbersFirstThenNaN);
}

}  // namespace bellshape
