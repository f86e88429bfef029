// Ascending sort used by every test on order statistics.
//
// The order is the total order on doubles in which NaN sorts after every
// number: numbers compare by <, any NaN is greater than every number, and
// NaNs are equivalent to one another.
//
// From kRadixMinimum values on, the sort is a least-significant-digit radix
// sort of the values' bit patterns, O(n): NaNs are set aside first, and each
// number's pattern is mapped to an unsigned key whose order is the numeric
// order (the sign bit set on non-negative values, every bit flipped on
// negative ones), sorted by digits of 11 bits (13 bits from kWideMinimum
// values on) from the lowest up, each pass a stable counting sort, a pass
// skipped when all keys share its digit. Keys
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

template <int kDigitBits>
struct Digits {
  static constexpr int kCount = (64 + kDigitBits - 1) / kDigitBits;
  static constexpr std::uint32_t kBuckets = 1u << kDigitBits;
  static constexpr std::size_t kCountWords = kCount * kBuckets / 2;  // 32-bit counts
};
constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;

std::uint64_t KeyOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & kSignBit) ? ~bits : (bits | kSignBit);
}

double ValueOf(std::uint64_t key) {
  const std::uint64_t bits = (key & kSignBit) ? (key & ~kSignBit) : ~key;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Word storage over the caller's array of doubles, read and written through
// memcpy so that no double is accessed as an integer.
struct DoubleWords {
  double* p;
  std::uint64_t Load(std::size_t i) const {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    return w;
  }
  void Store(std::size_t i, std::uint64_t w) const { std::memcpy(p + i, &w, sizeof w); }
};

struct PlainWords {
  std::uint64_t* p;
  std::uint64_t Load(std::size_t i) const { return p[i]; }
  void Store(std::size_t i, std::uint64_t w) const { p[i] = w; }
};

// Stores of the last pass: the keys go out as the numbers they stand for.
struct ValueWords {
  double* p;
  void Store(std::size_t i, std::uint64_t w) const { p[i] = ValueOf(w); }
};

// One stable counting-sort pass on the digit (k >> shift) & mask of
// src[0..m) to dst, with the bucket starts in start[0..mask].
template <class Src, class Dst>
void ScatterPass(Src src, Dst dst, std::size_t m, int shift, std::uint64_t mask, std::uint32_t* start) {
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint64_t k = src.Load(i);
    dst.Store(start[(k >> shift) & mask]++, k);
  }
}

// The first pass, straight from the caller's numbers: NaNs are skipped (they
// are placed apart), every other value goes as its key.
template <class Dst>
void FirstScatterPass(const double* source, std::size_t n, Dst dst, int shift, std::uint64_t mask,
                      std::uint32_t* start) {
  for (std::size_t i = 0; i < n; ++i) {
    const double x = source[i];
    if (std::isnan(x)) continue;
    const std::uint64_t k = KeyOf(x);
    dst.Store(start[(k >> shift) & mask]++, k);
  }
}

// Radix sort of source[0..n) into values[0..n) (source may be values) with
// work[0..n + Digits<kDigitBits>::kCountWords) as keys and digit counts.
//
// One read of the source counts every digit. The passes that move anything
// (a digit shared by all keys is skipped) then run with their destinations
// alternating so that the last one lands in values, converting its keys back
// to numbers as it stores them: the first pass reads the source itself, so
// that a copying sort writes no separate copy and no pass converts. Sorting in
// place, the first pass must go to the workspace, and an odd number of passes
// ends there and is converted back. NaNs go, in input order, straight to the
// end of values when copying, or by way of the workspace's tail (which the m
// keys never reach) when sorting in place.
template <int kDigitBits>
void RadixSort(const double* source, double* values, std::size_t n, std::uint64_t* work) {
  constexpr int kDigits = Digits<kDigitBits>::kCount;
  constexpr std::uint32_t kBuckets = Digits<kDigitBits>::kBuckets;
  constexpr std::uint64_t kMask = kBuckets - 1;
  std::uint64_t* keys = work;
  auto* count = reinterpret_cast<std::uint32_t*>(work + n);  // kDigits rows
  std::memset(count, 0, sizeof(std::uint32_t) * kDigits * kBuckets);
  const bool inPlace = source == values;

  std::size_t m = 0;
  std::uint64_t anyKey = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = source[i];
    if (std::isnan(x)) continue;
    const std::uint64_t k = KeyOf(x);
    anyKey = k;
    ++m;
    for (int d = 0; d < kDigits; ++d) ++count[d * kBuckets + ((k >> (d * kDigitBits)) & (kBuckets - 1))];
  }

  int pass[kDigits];
  int passes = 0;
  for (int d = 0; d < kDigits && m > 0; ++d) {
    std::uint32_t* c = count + d * kBuckets;
    const int shift = d * kDigitBits;
    if (c[(anyKey >> shift) & (kBuckets - 1)] == m) continue;  // one bucket holds all
    std::uint32_t sum = 0;
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t t = c[b];
      c[b] = sum;
      sum += t;
    }
    pass[passes++] = d;
  }

  // NaNs, in input order, go to the end of values when copying and to the
  // workspace's tail (beyond the m keys) when sorting in place; with no pass
  // to run, all numbers share one bit pattern and are compacted to the front
  // (j <= i, so this is safe in place too).
  const std::size_t nans = n - m;
  if (nans > 0 || passes == 0) {
    std::size_t j = 0, k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = source[i];
      if (std::isnan(x)) {
        if (inPlace) {
          std::memcpy(&keys[n - 1 - k], &x, sizeof x);
        } else {
          values[m + k] = x;
        }
        ++k;
      } else if (passes == 0) {
        values[j++] = x;
      }
    }
  }

  // Destinations alternate so that the last pass lands in values; sorting in
  // place, the first pass cannot go there.
  bool toValues = !inPlace && (passes % 2 == 1);
  for (int p = 0; p < passes; ++p) {
    const int shift = pass[p] * kDigitBits;
    std::uint32_t* c = count + pass[p] * kBuckets;
    const bool last = p == passes - 1;
    if (p == 0) {
      if (toValues && last) {
        FirstScatterPass(source, n, ValueWords{values}, shift, kMask, c);
      } else if (toValues) {
        FirstScatterPass(source, n, DoubleWords{values}, shift, kMask, c);
      } else {
        FirstScatterPass(source, n, PlainWords{keys}, shift, kMask, c);
      }
    } else if (toValues) {
      if (last) {
        ScatterPass(PlainWords{keys}, ValueWords{values}, m, shift, kMask, c);
      } else {
        ScatterPass(PlainWords{keys}, DoubleWords{values}, m, shift, kMask, c);
      }
    } else {
      ScatterPass(DoubleWords{values}, PlainWords{keys}, m, shift, kMask, c);
    }
    toValues = !toValues;
  }
  if (passes > 0 && toValues) {
    // The last pass went to the workspace (in place, an odd number of passes).
    for (std::size_t i = 0; i < m; ++i) values[i] = ValueOf(keys[i]);
  }
  if (inPlace) {
    for (std::size_t j = 0; j < nans; ++j) std::memcpy(&values[m + j], &keys[n - 1 - j], sizeof(double));
  }
}

}  // namespace

void SortAscending(double* values, int n) { SortAscendingCopy(values, n, values); }

void SortAscendingCopy(const double* data, int n, double* out) {
  if (data == nullptr || out == nullptr || n <= 0) return;
  if (n >= kRadixMinimum) {
    const std::size_t size = static_cast<std::size_t>(n);
    const bool wide = size >= kWideMinimum;
    const std::size_t countWords = wide ? Digits<kWideBits>::kCountWords : Digits<kNarrowBits>::kCountWords;
    kernel::Scratch<std::uint64_t> work(static_cast<long long>(size + countWords));
    if (work.ok()) {
      if (wide) {
        RadixSort<kWideBits>(data, out, size, work.get());
      } else {
        RadixSort<kNarrowBits>(data, out, size, work.get());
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
