// Bit-for-bit comparison of results, for a fast path held against a plain
// transcription: equal when every element has the same 64 bits, any NaN
// counting as equal to any NaN (its sign and payload follow the operand
// order the compiler picks); a mismatch names the first index and both bit
// patterns in hex.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace testsupport {

inline std::uint64_t BitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline bool SameBits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b);
}

inline ::testing::AssertionResult BitIdentical(const double* got, const double* want,
                                               std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (SameBits(got[i], want[i])) continue;
    char text[96];
    std::snprintf(text, sizeof text, "first difference at index %zu: 0x%016llx, want 0x%016llx",
                  i, static_cast<unsigned long long>(BitsOf(got[i])),
                  static_cast<unsigned long long>(BitsOf(want[i])));
    return ::testing::AssertionFailure() << text << " (" << got[i] << " vs " << want[i] << ")";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult BitIdentical(const std::vector<double>& got,
                                               const std::vector<double>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure()
           << "sizes differ: " << got.size() << ", want " << want.size();
  }
  return BitIdentical(got.data(), want.data(), got.size());
}

inline ::testing::AssertionResult BitIdentical(double got, double want) {
  return BitIdentical(&got, &want, 1);
}

}  // namespace testsupport
