// Constant tables of the Shapiro-Wilk W test (n = 3 ... 50): the packed
// coefficients a_{n,i} and the normalising constants g_n, delta_n, epsilon_n.
#pragma once

namespace bellshape {

constexpr int kShapiroWilkMinN = 3;
constexpr int kShapiroWilkMaxN = 50;
constexpr int kShapiroWilkSizes = kShapiroWilkMaxN - kShapiroWilkMinN + 1;  // 48
constexpr int kShapiroWilkCoefficientCount = 624;

// Offset of the coefficient row of n in kShapiroWilkCoefficients: the sum of
// floor(m/2) over m = 3 ... n - 1 (0, 1, 3, 5, 8, ... for n = 3, 4, 5, 6, 7;
// 599 for n = 50). Only meaningful for 3 <= n <= 50.
constexpr int ShapiroWilkRowOffset(int n) {
  int offset = 0;
  for (int m = kShapiroWilkMinN; m < n; ++m) offset += m / 2;
  return offset;
}

static_assert(ShapiroWilkRowOffset(kShapiroWilkMaxN + 1) == kShapiroWilkCoefficientCount,
              "the coefficient rows of n = 3 ... 50 fill the table exactly");

// Row for n: floor(n/2) coefficients, the largest first.
extern const double kShapiroWilkCoefficients[kShapiroWilkCoefficientCount];
// Indexed by n - 3.
extern const double kShapiroWilkG[kShapiroWilkSizes];
extern const double kShapiroWilkDelta[kShapiroWilkSizes];
extern const double kShapiroWilkEpsilon[kShapiroWilkSizes];

}  // namespace bellshape
