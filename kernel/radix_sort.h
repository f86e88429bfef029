// Stable least-significant-digit radix sort of records by a 64-bit key, in
// O(n): the suite's one radix sort, over the record type (a sample's values
// sorted by their bit patterns; values with the index of their element).
//
// Method: one read of the records counts every digit of every key; the
// digits are of kDigitBits bits from the lowest up, each pass a stable
// counting sort, a pass skipped when all keys share its digit. Records
// the caller sets aside (a sample's NaNs) are left out and placed after the
// sorted ones in input order. The passes move words (a record in the form
// the sort moves it, of the record's size, which may be the record itself);
// the first pass reads the caller's records and the last writes records, so
// that a copying sort writes no separate copy and no pass converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kernel {

// Digits of a 64-bit key and the 32-bit counts of all of them.
template <int kDigitBits>
struct RadixDigits {
  static constexpr int kCount = (64 + kDigitBits - 1) / kDigitBits;
  static constexpr std::uint32_t kBuckets = 1u << kDigitBits;
  static constexpr std::size_t kCountWords = static_cast<std::size_t>(kCount) * kBuckets;
};

// Unsigned image of a double's bit pattern whose order is the numeric order
// (the sign bit set on non-negative values, every bit flipped on negative
// ones; -0 lands before +0), and back.
inline std::uint64_t OrderedBits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | 0x8000000000000000ULL;
}
inline double FromOrderedBits(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) != 0 ? key & ~0x8000000000000000ULL : ~key;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

namespace radix {

// Words over an array of records, read and written through memcpy so that no
// record is accessed as a word of another type.
template <class Record, class Word>
struct RecordWords {
  Record* p;
  Word Load(std::size_t i) const {
    Word w;
    std::memcpy(&w, p + i, sizeof w);
    return w;
  }
  void Store(std::size_t i, const Word& w) const { std::memcpy(p + i, &w, sizeof w); }
};

template <class Word>
struct PlainWords {
  Word* p;
  Word Load(std::size_t i) const { return p[i]; }
  void Store(std::size_t i, const Word& w) const { p[i] = w; }
};

// Stores of the last pass: the words go out as the records they stand for.
template <class Order, class Record>
struct RecordsOut {
  Record* p;
  void Store(std::size_t i, const typename Order::Word& w) const { p[i] = Order::FromWord(w); }
};

// One stable counting-sort pass on the digit (key >> shift) & mask of
// src[0..m) to dst, with the bucket starts in start[0..mask].
template <class Order, class Src, class Dst>
void ScatterPass(Src src, Dst dst, std::size_t m, int shift, std::uint64_t mask, std::uint32_t* start) {
  for (std::size_t i = 0; i < m; ++i) {
    const typename Order::Word w = src.Load(i);
    dst.Store(start[(Order::Key(w) >> shift) & mask]++, w);
  }
}

// The first pass, straight from the caller's records, those set aside
// skipped.
template <class Order, class Dst>
void FirstScatterPass(const typename Order::Record* source, std::size_t n, Dst dst, int shift,
                      std::uint64_t mask, std::uint32_t* start) {
  for (std::size_t i = 0; i < n; ++i) {
    if (Order::SetAside(source[i])) continue;
    const typename Order::Word w = Order::ToWord(source[i]);
    dst.Store(start[(Order::Key(w) >> shift) & mask]++, w);
  }
}

}  // namespace radix

// Sorts source[0..n) into out[0..n) (out may be source) by Order::Key, stably;
// the records Order sets aside follow the others in input order. work holds
// n words, counts RadixDigits<kDigitBits>::kCountWords. Order provides:
//   Record, Word (of the same size), bool SetAside(const Record&),
//   Word ToWord(const Record&), Record FromWord(const Word&),
//   std::uint64_t Key(const Word&).
//
// Destinations alternate so that the last pass lands in out, converting its
// words back to records as it stores them. Sorting in place, the first pass
// must go to the workspace, and an odd number of passes ends there and is
// converted back. Records set aside go, in input order, straight to the end
// of out when copying, or by way of the workspace's tail (which the m sorted
// words never reach) when sorting in place.
template <int kDigitBits, class Order>
void RadixSort(const typename Order::Record* source, typename Order::Record* out, std::size_t n,
               typename Order::Word* work, std::uint32_t* counts) {
  typedef typename Order::Record Record;
  typedef typename Order::Word Word;
  static_assert(sizeof(Record) == sizeof(Word), "a word stands in a record's place");
  constexpr int kDigits = RadixDigits<kDigitBits>::kCount;
  constexpr std::uint32_t kBuckets = RadixDigits<kDigitBits>::kBuckets;
  constexpr std::uint64_t kMask = kBuckets - 1;
  std::memset(counts, 0, sizeof(std::uint32_t) * RadixDigits<kDigitBits>::kCountWords);
  const bool inPlace = source == out;

  std::size_t m = 0;
  std::uint64_t anyKey = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (Order::SetAside(source[i])) continue;
    const std::uint64_t k = Order::Key(Order::ToWord(source[i]));
    anyKey = k;
    ++m;
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((k >> (d * kDigitBits)) & kMask)];
  }

  int pass[kDigits];
  int passes = 0;
  for (int d = 0; d < kDigits && m > 0; ++d) {
    std::uint32_t* c = counts + d * kBuckets;
    const int shift = d * kDigitBits;
    if (c[(anyKey >> shift) & kMask] == m) continue;  // one bucket holds all
    std::uint32_t sum = 0;
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t t = c[b];
      c[b] = sum;
      sum += t;
    }
    pass[passes++] = d;
  }

  // With no pass to run, all keys are equal and the records are compacted to
  // the front in input order (j <= i, so this is safe in place too).
  const std::size_t asideCount = n - m;
  if (asideCount > 0 || passes == 0) {
    std::size_t j = 0, k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Record r = source[i];
      if (Order::SetAside(r)) {
        if (inPlace) {
          std::memcpy(&work[n - 1 - k], &r, sizeof r);
        } else {
          out[m + k] = r;
        }
        ++k;
      } else if (passes == 0) {
        out[j++] = r;
      }
    }
  }

  typedef radix::PlainWords<Word> Work;
  typedef radix::RecordWords<Record, Word> OutWords;
  typedef radix::RecordsOut<Order, Record> OutRecords;
  bool toOut = !inPlace && (passes % 2 == 1);
  for (int p = 0; p < passes; ++p) {
    const int shift = pass[p] * kDigitBits;
    std::uint32_t* c = counts + pass[p] * kBuckets;
    const bool last = p == passes - 1;
    if (p == 0) {
      if (toOut && last) {
        radix::FirstScatterPass<Order>(source, n, OutRecords{out}, shift, kMask, c);
      } else if (toOut) {
        radix::FirstScatterPass<Order>(source, n, OutWords{out}, shift, kMask, c);
      } else {
        radix::FirstScatterPass<Order>(source, n, Work{work}, shift, kMask, c);
      }
    } else if (toOut) {
      if (last) {
        radix::ScatterPass<Order>(Work{work}, OutRecords{out}, m, shift, kMask, c);
      } else {
        radix::ScatterPass<Order>(Work{work}, OutWords{out}, m, shift, kMask, c);
      }
    } else {
      radix::ScatterPass<Order>(OutWords{out}, Work{work}, m, shift, kMask, c);
    }
    toOut = !toOut;
  }
  if (passes > 0 && toOut) {
    // The last pass went to the workspace (in place, an odd number of passes).
    for (std::size_t i = 0; i < m; ++i) out[i] = Order::FromWord(work[i]);
  }
  if (inPlace) {
    for (std::size_t j = 0; j < asideCount; ++j) std::memcpy(&out[m + j], &work[n - 1 - j], sizeof(Record));
  }
}

}  // namespace kernel
