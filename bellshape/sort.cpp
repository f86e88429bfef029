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
// negative ones), sorted by 11-bit digits from the lowest up, each pass a
// stable counting sort, a pass skipped when all keys share its digit. Keys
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

constexpr int kDigitBits = 11;
constexpr int kDigits = 6;  // 6 x 11 bits cover the 64-bit key
constexpr std::uint32_t kBuckets = 1u << kDigitBits;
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

// One stable counting-sort pass on digit `shift` from src to dst, with the
// bucket starts in start[0..kBuckets).
template <class Src, class Dst>
void ScatterPass(Src src, Dst dst, std::size_t m, int shift, std::uint32_t* start) {
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint64_t k = src.Load(i);
    dst.Store(start[(k >> shift) & (kBuckets - 1)]++, k);
  }
}

// Radix sort of source[0..n) into values[0..n) (source may be values) with
// work[0..n + kDigits * kBuckets / 2) as keys and digit counts.
void RadixSort(const double* source, double* values, std::size_t n, std::uint64_t* work) {
  std::uint64_t* keys = work;
  auto* count = reinterpret_cast<std::uint32_t*>(work + n);  // kDigits rows
  std::memset(count, 0, sizeof(std::uint32_t) * kDigits * kBuckets);

  // Numbers become keys at the front of the workspace; NaNs go to its back
  // (in reverse) and from there to the end of the array, in input order.
  std::size_t m = 0, nans = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = source[i];
    if (std::isnan(x)) {
      std::memcpy(&keys[n - 1 - nans], &x, sizeof x);
      ++nans;
      continue;
    }
    const std::uint64_t k = KeyOf(x);
    keys[m++] = k;
    for (int d = 0; d < kDigits; ++d) ++count[d * kBuckets + ((k >> (d * kDigitBits)) & (kBuckets - 1))];
  }
  for (std::size_t j = 0; j < nans; ++j) std::memcpy(&values[m + j], &keys[n - 1 - j], sizeof(double));
  if (m == 0) return;

  // The keys move between the workspace and the front of the array.
  bool inWork = true;
  for (int d = 0; d < kDigits; ++d) {
    std::uint32_t* c = count + d * kBuckets;
    const int shift = d * kDigitBits;
    const std::uint64_t first = inWork ? keys[0] : DoubleWords{values}.Load(0);
    if (c[(first >> shift) & (kBuckets - 1)] == m) continue;  // one bucket holds all
    std::uint32_t sum = 0;
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t t = c[b];
      c[b] = sum;
      sum += t;
    }
    if (inWork) {
      ScatterPass(PlainWords{keys}, DoubleWords{values}, m, shift, c);
    } else {
      ScatterPass(DoubleWords{values}, PlainWords{keys}, m, shift, c);
    }
    inWork = !inWork;
  }
  if (inWork) {
    for (std::size_t i = 0; i < m; ++i) values[i] = ValueOf(keys[i]);
  } else {
    const DoubleWords w{values};
    for (std::size_t i = 0; i < m; ++i) values[i] = ValueOf(w.Load(i));
  }
}

}  // namespace

void SortAscending(double* values, int n) { SortAscendingCopy(values, n, values); }

void SortAscendingCopy(const double* data, int n, double* out) {
  if (data == nullptr || out == nullptr || n <= 0) return;
  if (n >= kRadixMinimum) {
    const std::size_t size = static_cast<std::size_t>(n);
    kernel::Scratch<std::uint64_t> work(static_cast<long long>(size) + kDigits * kBuckets / 2);
    if (work.ok()) {
      RadixSort(data, out, size, work.get());
      return;
    }
  }
  if (out != data) {
    for (int i = 0; i < n; ++i) out[i] = data[i];
  }
  std::sort(out, out + n, NumbersFirstThenNaN);
}

}  // namespace bellshape
