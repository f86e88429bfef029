// exp and log over L lanes, with the bits of the scalar Exp and Log in every
// lane: the floating-point steps are those of elementary_core.h, the same
// operations in the same order; only the integer work (the reduction's k, the
// exponent and the table index, read from the bits) and the table reads are
// done lane by lane. A lane outside the range of the common path (arguments
// whose exp is subnormal, overflows or is NaN; log of zero, a negative
// number, a subnormal, an infinity or NaN) is recomputed by the scalar
// function. Internal to the kernel; the block entry points are in
// elementary_blocks.h.
#pragma once

// lane_vectors.h first: its setting of the diagnostics covers the templates
// of elementary_core.h instantiated here.
#include "kernel/lane_vectors.h"
#include "kernel/elementary.h"
#include "kernel/elementary_core.h"

namespace kernel {
namespace elementary {

template <int L>
using LaneBits = typename LaneTypes<L>::Mask;  // 64-bit integers, signed
template <int L>
struct LaneWords {
  typedef unsigned long long Type __attribute__((vector_size(8 * L)));  // for the shifts left
};
template <int L>
using LaneWord = typename LaneWords<L>::Type;

// The integers e (|e| < 2^51) as doubles, exactly.
template <int L>
KERNEL_INLINE Vec<L> ToDoubleLanes(const LaneBits<L>& e) {
  return reinterpret_cast<Vec<L>>(e + 0x4338000000000000LL) - kRoundingShift;
}

// Field f of row index[i] of a table of rows of two or four doubles, in
// lane i of the vector for f: whole rows loaded and transposed.
template <int L>
KERNEL_INLINE void ReadRows(const double (*table)[2], const LaneBits<L>& index, Vec<L>& f0,
                            Vec<L>& f1) {
  if constexpr (L == 2) {
    const Vec<2> a = Load<2>(table[index[0]]), b = Load<2>(table[index[1]]);
    f0 = __builtin_shufflevector(a, b, 0, 2);
    f1 = __builtin_shufflevector(a, b, 1, 3);
  } else {
    const Vec<2> a = Load<2>(table[index[0]]), b = Load<2>(table[index[1]]);
    const Vec<2> c = Load<2>(table[index[2]]), d = Load<2>(table[index[3]]);
    const Vec<4> ab = __builtin_shufflevector(a, b, 0, 1, 2, 3);
    const Vec<4> cd = __builtin_shufflevector(c, d, 0, 1, 2, 3);
    f0 = __builtin_shufflevector(ab, cd, 0, 2, 4, 6);
    f1 = __builtin_shufflevector(ab, cd, 1, 3, 5, 7);
  }
}

template <int L>
KERNEL_INLINE void ReadRows(const double (*table)[4], const LaneBits<L>& index, Vec<L>& f0,
                            Vec<L>& f1, Vec<L>& f2, Vec<L>& f3) {
  if constexpr (L == 2) {
    const double* p = table[index[0]];
    const double* q = table[index[1]];
    const Vec<2> a = Load<2>(p), b = Load<2>(q), c = Load<2>(p + 2), d = Load<2>(q + 2);
    f0 = __builtin_shufflevector(a, b, 0, 2);
    f1 = __builtin_shufflevector(a, b, 1, 3);
    f2 = __builtin_shufflevector(c, d, 0, 2);
    f3 = __builtin_shufflevector(c, d, 1, 3);
  } else {
    const Vec<4> r0 = Load<4>(table[index[0]]), r1 = Load<4>(table[index[1]]);
    const Vec<4> r2 = Load<4>(table[index[2]]), r3 = Load<4>(table[index[3]]);
    const Vec<4> t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
    const Vec<4> t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    const Vec<4> t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
    const Vec<4> t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    f0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    f1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    f2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    f3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  }
}

template <int L>
KERNEL_INLINE Vec<L> ExpLanes(const Vec<L>& x) {
  const Vec<L> shifted = x * k128ByLn2 + kRoundingShift;
  const Vec<L> kd = shifted - kRoundingShift;
  // k from the shifted value's bits, 1.5 2^52 + k (in unsigned arithmetic,
  // which wraps harmlessly in the lanes left to the scalar function).
  const LaneWord<L> k = reinterpret_cast<LaneWord<L>>(shifted) - 0x4338000000000000ULL;
  const LaneBits<L> j = reinterpret_cast<LaneBits<L>>(k & 127);
  const Vec<L> r = ExpReduced(x, kd);
  Vec<L> tHi, tLo;
  ReadRows<L>(kExp2, j, tHi, tLo);
  const Vec<L> y = ExpScaled(r, tHi, tLo);
  // 2^e, e = (k - j)/128, from its exponent field (k - j) 2^45 + 1023 2^52:
  // where the result is normal, one product gives the scalar's bits.
  const LaneWord<L> scale = ((k - (k & 127)) << 45) + (1023ULL << 52);
  Vec<L> result = y * reinterpret_cast<Vec<L>>(scale);
  const LaneBits<L> common = (x >= kExpCommonLow) & (x <= kExpCommonHigh);
  if (AnyLane<L>(~common)) {
    for (int i = 0; i < L; ++i) {
      if (!common[i]) result[i] = Exp(x[i]);
    }
  }
  return result;
}

template <int L>
KERNEL_INLINE Vec<L> LogLanes(const Vec<L>& x) {
  const LaneBits<L> u = reinterpret_cast<LaneBits<L>>(x);
  const LaneBits<L> j = (u >> 45) & 127;
  const LaneBits<L> high = j >> 6;
  const LaneBits<L> e = ((u >> 52) - 1023) + high;
  const Vec<L> m = reinterpret_cast<Vec<L>>(
      (u & 0xfffffffffffffLL) |
      reinterpret_cast<LaneBits<L>>(reinterpret_cast<LaneWord<L>>(1023 - high) << 52));
  Vec<L> T, c, lHi, lLo;
  ReadRows<L>(kLog, j, T, c, lHi, lLo);
  Vec<L> result = LogScaled<false>(m, T, c, ToDoubleLanes<L>(e), lHi, lLo, Splat<L>(0.0));
  const LaneBits<L> common = (x >= 0x1p-1022) & (x <= 0x1.fffffffffffffp+1023);
  if (AnyLane<L>(~common)) {
    for (int i = 0; i < L; ++i) {
      if (!common[i]) result[i] = Log(x[i]);
    }
  }
  return result;
}

}  // namespace elementary
}  // namespace kernel
