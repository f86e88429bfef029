// Dense matrix and vector routines: elimination with partial pivoting and its
// last-pivot test, the inverse, Crout and Cholesky factorisations, the three
// products, and the vector utilities. Expected values are hand computations
// on small integer matrices (exact in binary floating point) or closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "kernel/matrix.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
using Mat = std::vector<double>;  // column-major

TEST(SolveLinear, PermutationMatrixExchangesRows) {
  Mat a = {0, 1, 1, 0};
  Mat b = {1, 0, 0, 1};
  ASSERT_EQ(kernel::SolveLinear(a.data(), b.data(), 2, 2, 1e-12), 0);
  EXPECT_EQ(b, (Mat{0, 1, 1, 0}));
}

TEST(SolveLinear, SingularWhenLastPivotVanishes) {
  Mat a = {1, 2, 2, 4};  // [[1, 2], [2, 4]]
  Mat b = {1, 1};
  EXPECT_EQ(kernel::SolveLinear(a.data(), b.data(), 2, 1, 1e-12), -2);
  // A first column that is zero from the diagonal down is not skipped: the
  // multiplier 0/0 turns the last pivot 1 - 1·NaN into NaN, which fails.
  Mat z = {0, 0, 1, 1};  // [[0, 1], [0, 1]]
  Mat bz = {1, 1};
  EXPECT_EQ(kernel::SolveLinear(z.data(), bz.data(), 2, 1, 1e-12), -2);
}

TEST(SolveLinear, SeveralRightHandSides) {
  // A = [[2, 1, 1], [4, -6, 0], [-2, 7, 2]]; B = A·X for integer X, so X is
  // recovered to rounding. Column 0 pivots on row 1 (|4| largest).
  const Mat a0 = {2, 4, -2, 1, -6, 7, 1, 0, 2};
  const Mat x = {1, -2, 3, 0.5, 4, -1};
  Mat b(6);
  kernel::MatMul(a0.data(), x.data(), b.data(), 3, 3, 2);
  Mat a = a0;
  ASSERT_EQ(kernel::SolveLinear(a.data(), b.data(), 3, 2, 1e-12), 0);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], x[k], 1e-14) << k;
}

TEST(SolveLinear, OrderOneAndTheTolerance) {
  struct Case {
    double a, tol;
    int status;
  };
  const Case cases[] = {{4, 1e-6, 0}, {-4, 4, 0}, {1e-7, 1e-6, -2}, {kNaN, 0, -2}, {0, 0, 0}};
  for (const Case& c : cases) {
    double a = c.a;
    double b[2] = {2, 6};
    EXPECT_EQ(kernel::SolveLinear(&a, b, 1, 2, c.tol), c.status) << c.a;
    if (c.status == 0 && c.a != 0) {
      EXPECT_EQ(b[0], 2 / c.a);
      EXPECT_EQ(b[1], 6 / c.a);
    }
  }
  EXPECT_EQ(kernel::SolveLinear(nullptr, nullptr, 0, 3, 1e-6), 0);  // empty system
}

TEST(InvertMatrix, TwoByTwoAndInputUntouched) {
  const Mat a = {4, 2, 7, 6};  // [[4, 7], [2, 6]], det 10
  Mat inv(4);
  Mat copy = a;
  ASSERT_EQ(kernel::InvertMatrix(copy.data(), inv.data(), 2), 0);
  EXPECT_EQ(copy, a);
  const Mat expected = {0.6, -0.2, -0.7, 0.4};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(inv[k], expected[k], 1e-15);
}

TEST(InvertMatrix, OnlyTheLastPivotMeetsTheFixedTolerance) {
  Mat inv(4);
  const Mat small_first = {1e-7, 0, 0, 1};
  ASSERT_EQ(kernel::InvertMatrix(small_first.data(), inv.data(), 2), 0);
  EXPECT_EQ(inv, (Mat{1 / 1e-7, 0, 0, 1}));
  const Mat small_last = {1, 0, 0, 1e-7};
  EXPECT_EQ(kernel::InvertMatrix(small_last.data(), inv.data(), 2), -2);
}

TEST(InvertMatrix, RefusedScratchLeavesOutputUnwritten) {
  const Mat a = {4, 2, 7, 6};
  Mat inv(4, 99.0);
  int status = 0;
  testsupport::ForEachRefusedAllocation(
      [&] {
        inv.assign(4, 99.0);
        status = kernel::InvertMatrix(a.data(), inv.data(), 2);
      },
      [&](int) {
        EXPECT_EQ(status, -1);
        EXPECT_EQ(inv, Mat(4, 99.0));
      });
}

TEST(Products, SmallIntegerMatrices) {
  // A = [[1, 2, 3], [4, 5, 6]] (2 x 3), B = [[1, 0], [-1, 2], [3, 1]] (3 x 2).
  const Mat a = {1, 4, 2, 5, 3, 6};
  const Mat b = {1, -1, 3, 0, 2, 1};
  Mat c(4);
  kernel::MatMul(a.data(), b.data(), c.data(), 2, 3, 2);
  EXPECT_EQ(c, (Mat{8, 17, 7, 16}));  // [[8, 7], [17, 16]]

  // Aᵀ·B with A stored as its 3 x 2 transpose At = [[1, 4], [2, 5], [3, 6]].
  const Mat at = {1, 2, 3, 4, 5, 6};
  kernel::MatMulAtB(at.data(), b.data(), c.data(), 2, 3, 2);
  EXPECT_EQ(c, (Mat{8, 17, 7, 16}));

  // A·Bᵀ with B stored as its 2 x 3 transpose Bt = [[1, -1, 3], [0, 2, 1]].
  const Mat bt = {1, 0, -1, 2, 3, 1};
  kernel::MatMulABt(a.data(), bt.data(), c.data(), 2, 3, 2);
  EXPECT_EQ(c, (Mat{8, 17, 7, 16}));
}

TEST(Products, GramMatrixIsSymmetricToTheLastBit) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1, 1);
  const int q = 13, p = 6;
  Mat a(q * p);
  for (double& v : a) v = u(gen);
  Mat g(p * p);
  kernel::MatMulAtB(a.data(), a.data(), g.data(), p, q, p);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) EXPECT_EQ(g[i + j * p], g[j + i * p]);
}

TEST(LuDeterminant, CroutFactorsAndDeterminant) {
  Mat m = {2, 1, 1, 3};  // [[2, 1], [1, 3]]
  EXPECT_EQ(kernel::LuDeterminant(m.data(), 2), 5.0);
  // L = [[2, 0], [1, 2.5]], unit-diagonal U with U(0, 1) = 0.5.
  EXPECT_EQ(m, (Mat{2, 1, 0.5, 2.5}));

  Mat tri = {2, -1, 0, -1, 2, -1, 0, -1, 2};  // second-difference matrix, det n + 1
  EXPECT_DOUBLE_EQ(kernel::LuDeterminant(tri.data(), 3), 4.0);
  EXPECT_EQ(kernel::LuDeterminant(nullptr, 0), 1.0);
}

TEST(CholeskyFactor, Examples) {
  struct Case {
    Mat a;
    int status;
    Mat l;  // expected factor when status is 0
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      {{4, 2, kNaN, 3}, 0, {2, 1, 0, r2}},      // upper triangle never read
      {{1, 2, 2, 1}, -2, {}},                   // indefinite: negative remainder
      {{0, 0, 0, 1}, -2, {}},                   // zero pivot used as a divisor
      {{1, 1, 1, 1}, 0, {1, 1, 0, 0}},          // deficiency in the last row only
      {{1, kNaN, kNaN, 1}, -2, {}},             // NaN remainder
  };
  for (const Case& c : cases) {
    Mat l(4, -7.0);
    EXPECT_EQ(kernel::CholeskyFactor(c.a.data(), l.data(), 2), c.status);
    if (c.status == 0) {
      EXPECT_EQ(l, c.l);
    }
  }
  // Factoring in place reads each element of A before overwriting it.
  Mat inplace = {4, 2, 2, 3};
  ASSERT_EQ(kernel::CholeskyFactor(inplace.data(), inplace.data(), 2), 0);
  EXPECT_EQ(inplace, (Mat{2, 1, 0, r2}));
}

TEST(Transpose, RectangularMatrix) {
  const Mat src = {1, 4, 2, 5, 3, 6};  // [[1, 2, 3], [4, 5, 6]]
  Mat dst(6);
  kernel::Transpose(src.data(), dst.data(), 2, 3);
  EXPECT_EQ(dst, (Mat{1, 2, 3, 4, 5, 6}));
  Mat id(9, 5.0);
  kernel::SetIdentity(id.data(), 3);
  EXPECT_EQ(id, (Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(VectorUtilities, InPlaceArithmeticAndSums) {
  Mat v = {3, -4, 12};
  const Mat w = {1, 2, 3};
  EXPECT_EQ(kernel::VectorSum(v.data(), 3), 11.0);
  EXPECT_EQ(kernel::SumOfSquares(v.data(), 3), 169.0);
  EXPECT_EQ(kernel::EuclideanNorm(v.data(), 3), 13.0);
  EXPECT_EQ(kernel::EuclideanDistance(v.data(), w.data(), 3), std::sqrt(4.0 + 36 + 81));
  kernel::AddVector(v.data(), w.data(), 3);
  EXPECT_EQ(v, (Mat{4, -2, 15}));
  kernel::SubtractVector(v.data(), w.data(), 3);
  kernel::ScaleVector(v.data(), 3, -0.5);
  EXPECT_EQ(v, (Mat{-1.5, 2, -6}));
  kernel::FillVector(v.data(), 2, 9);
  EXPECT_EQ(v, (Mat{9, 9, -6}));
  // Empty vectors: sums are 0, in-place routines do nothing.
  EXPECT_EQ(kernel::VectorSum(v.data(), 0), 0.0);
  EXPECT_EQ(kernel::EuclideanNorm(v.data(), -1), 0.0);
  kernel::FillVector(v.data(), 0, 1);
  kernel::ScaleVector(v.data(), -2, 0);
  EXPECT_EQ(v, (Mat{9, 9, -6}));
}

TEST(VectorUtilities, CopyKeepsBitPatterns) {
  const std::uint64_t payload = 0x7ff80000deadbeefULL;
  double src[3] = {-0.0, 1.5, 0};
  std::memcpy(&src[2], &payload, 8);
  double dst[3] = {1, 1, 1};
  kernel::CopyVector(src, dst, 3);
  EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);
}

TEST(VectorUtilities, CovarianceAndCorrelation) {
  const double x[4] = {1, 2, 3, 4};
  const double y[4] = {2, 1, 4, 3};
  const double z[4] = {5, 5, 5, 5};
  double lin[4];
  for (int i = 0; i < 4; ++i) lin[i] = 2 * x[i] + 1;
  // Deviations of x: -1.5, -0.5, 0.5, 1.5; of y: -0.5, -1.5, 1.5, 0.5.
  EXPECT_DOUBLE_EQ(kernel::Covariance(x, x, 4), 5.0 / 3);
  EXPECT_DOUBLE_EQ(kernel::Covariance(x, y, 4), 3.0 / 3);
  EXPECT_DOUBLE_EQ(kernel::Correlation(x, y, 4), 0.6);  // 1 / sqrt(5/3 · 5/3)
  EXPECT_EQ(kernel::Correlation(z, x, 4), 0.0);
  EXPECT_EQ(kernel::Correlation(x, z, 4), 0.0);
  EXPECT_NEAR(kernel::Correlation(x, lin, 4), 1.0, 1e-15);
}

TEST(VectorUtilities, TraceOffDiagonalNormAndColumnSwap) {
  Mat m = {1, 3, 2, 4};  // [[1, 2], [3, 4]]
  EXPECT_EQ(kernel::Trace(m.data(), 2), 5.0);
  EXPECT_EQ(kernel::OffDiagonalNorm(m.data(), 2), std::sqrt(13.0));  // both triangles
  kernel::SwapColumns(m.data(), 2, 0, 1);
  EXPECT_EQ(m, (Mat{2, 4, 1, 3}));
  kernel::SwapColumns(m.data(), 2, 1, 1);
  EXPECT_EQ(m, (Mat{2, 4, 1, 3}));
}

TEST(VectorUtilities, SignAndArgMax) {
  EXPECT_EQ(kernel::Sign(-0.0), 1.0);
  EXPECT_EQ(kernel::Sign(0.0), 1.0);
  EXPECT_EQ(kernel::Sign(-1e-300), -1.0);
  EXPECT_EQ(kernel::Sign(kNaN), -1.0);

  struct Case {
    Mat v;
    double best;
    int index;
  };
  const Case cases[] = {
      {{3, 7, 7, 1}, 7, 1},        // first of equal maxima
      {{-2}, -2, 0},
      {{1, kNaN, 4, 2}, 4, 2},     // NaN never wins
  };
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(kernel::ArgMax(c.v.data(), static_cast<int>(c.v.size()), &index), c.best);
    EXPECT_EQ(index, c.index);
  }
  const double lead_nan[3] = {kNaN, 5, 9};
  int index = -1;
  EXPECT_TRUE(std::isnan(kernel::ArgMax(lead_nan, 3, &index)));  // never replaced
  EXPECT_EQ(index, 0);
}

}  // namespace
