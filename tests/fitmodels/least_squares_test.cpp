// Least squares with leverages and the Durbin-Watson null moments: closed
// forms (the mean model, simple linear regression), worked numbers, values
// of tests/fitmodels/reference_fitmodels.py, failure statuses, and bit-for-
// bit agreement with the dense products (X'X)^-1 X' and X (X'X)^-1 X' and
// the dense T x T matrices A and A^2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fitmodels.h"
#include "internal.h"
#include "kernel/matrix.h"

namespace {

constexpr double kUnset = -123.0;

std::vector<double> Pseudo(std::size_t n, std::uint64_t seed) {
  std::vector<double> v(n);
  for (double& e : v) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    e = static_cast<double>(seed >> 11) / 9007199254740992.0 * 4.0 - 2.0;
  }
  return v;
}

// The inversion into caller storage is kernel::InvertMatrix's computation:
// the same status and the same bits in the output, also the partial values
// left by a failed last pivot.
TEST(InvertWith, BitIdenticalToInvertMatrix) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> matrices = {
      {3.0},
      {0, 1, 1, 0},               // row exchange
      {1, 2, 2, 4},               // last pivot exactly 0
      {1e-7, 0, 0, 1},            // small first pivot passes
      {1, 0, 0, 1e-7},            // small last pivot fails
      {4, 1, nan, 1, 3, 0, 2, 0, 5},
      Pseudo(25, 5),
      Pseudo(49, 6),
  };
  for (const auto& a : matrices) {
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
    std::vector<double> expected(a.size(), kUnset), got(a.size(), kUnset), work(a.size());
    const int status = kernel::InvertMatrix(a.data(), expected.data(), n);
    EXPECT_EQ(fitmodels::InvertWith(a.data(), got.data(), work.data(), n), status) << n;
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), a.size() * sizeof(double)), 0) << n;
  }
}

TEST(LinearRegression, MeanModel) {
  const std::vector<double> y = {3, 5, 4, 8, 10};
  const std::vector<double> ones(5, 1.0);
  double b, inv, root;
  std::vector<double> h(5);
  ASSERT_EQ(LinearRegression(y.data(), ones.data(), &b, 1, 5, &inv, h.data(), &root), 0);
  EXPECT_DOUBLE_EQ(b, 6.0);
  EXPECT_DOUBLE_EQ(inv, 0.2);
  EXPECT_DOUBLE_EQ(root, 1.0 / std::sqrt(5.0));
  for (double v : h) EXPECT_DOUBLE_EQ(v, 0.2);
}

// y = b0 + b1 x: b1 = Sxy/Sxx, b0 = ybar - b1 xbar, (X'X)^-1 =
// [sum x^2, -sum x; -sum x, n] / (n Sxx), h_tt = 1/n + (x_t - xbar)^2/Sxx.
TEST(LinearRegression, SimpleRegressionClosedForm) {
  const std::vector<double> xs = {1, 2, 4, 5, 8};
  const std::vector<double> y = {2, 3, 7, 8, 14};
  const int n = 5;
  std::vector<double> x(2 * n, 1.0);
  for (int t = 0; t < n; ++t) x[n + t] = xs[t];
  // xbar = 4, Sxx = 9+4+0+1+16 = 30, ybar = 6.8, Sxy = 14.4+7.6+0+1.2+28.8 = 52
  const double Sxx = 30, Sxy = 52, b1 = Sxy / Sxx, b0 = 6.8 - b1 * 4;
  double b[2], inv[4], root[2];
  std::vector<double> h(n);
  ASSERT_EQ(LinearRegression(y.data(), x.data(), b, 2, n, inv, h.data(), root), 0);
  EXPECT_NEAR(b[0], b0, 1e-13);
  EXPECT_NEAR(b[1], b1, 1e-13);
  EXPECT_NEAR(inv[0], 110.0 / 150, 1e-14);  // sum x^2 = 110
  EXPECT_NEAR(inv[1], -20.0 / 150, 1e-14);
  EXPECT_NEAR(inv[2], -20.0 / 150, 1e-14);
  EXPECT_NEAR(inv[3], 5.0 / 150, 1e-14);
  EXPECT_NEAR(root[0], std::sqrt(110.0 / 150), 1e-14);
  EXPECT_NEAR(root[1], std::sqrt(5.0 / 150), 1e-14);
  for (int t = 0; t < n; ++t) {
    EXPECT_NEAR(h[t], 0.2 + (xs[t] - 4) * (xs[t] - 4) / Sxx, 1e-14) << t;
  }
}

TEST(LinearRegression, IdenticalColumnsTouchOnlyTheInverse) {
  const std::vector<double> x = {1, 2, 3, 4, 1, 2, 3, 4};
  const std::vector<double> y = {1, 0, 2, 5};
  double b[2] = {kUnset, kUnset}, inv[4], root[2] = {kUnset, kUnset};
  std::vector<double> h(4, kUnset);
  EXPECT_EQ(LinearRegression(y.data(), x.data(), b, 2, 4, inv, h.data(), root), -2);
  EXPECT_EQ(b[0], kUnset);
  EXPECT_EQ(b[1], kUnset);
  EXPECT_EQ(root[0], kUnset);
  EXPECT_EQ(root[1], kUnset);
  for (double v : h) EXPECT_EQ(v, kUnset);
}

// The dense form: X'X by MatMulAtB, InvertMatrix, W = inverse X' (MatMulABt),
// b = W y, H = X W (n x n) and its diagonal.
TEST(LinearRegression, BitIdenticalToTheDenseHatMatrix) {
  for (const auto& [n, p] : {std::pair{40, 4}, std::pair{7, 7}, std::pair{25, 1}}) {
    const std::vector<double> x = Pseudo(static_cast<std::size_t>(n) * p, 7 + n);
    const std::vector<double> y = Pseudo(n, 99 + p);
    std::vector<double> xtx(p * p), inv(p * p), W(static_cast<std::size_t>(p) * n), b(p),
        H(static_cast<std::size_t>(n) * n);
    kernel::MatMulAtB(x.data(), x.data(), xtx.data(), p, n, p);
    ASSERT_EQ(kernel::InvertMatrix(xtx.data(), inv.data(), p), 0);
    kernel::MatMulABt(inv.data(), x.data(), W.data(), p, p, n);
    kernel::MatMul(W.data(), y.data(), b.data(), p, n, 1);
    kernel::MatMul(x.data(), W.data(), H.data(), n, p, n);

    std::vector<double> ob(p), oinv(p * p), oh(n), oroot(p);
    ASSERT_EQ(LinearRegression(y.data(), x.data(), ob.data(), p, n, oinv.data(), oh.data(),
                               oroot.data()),
              0);
    EXPECT_EQ(oinv, inv);
    EXPECT_EQ(ob, b);
    for (int t = 0; t < n; ++t) EXPECT_EQ(oh[t], H[t + static_cast<std::size_t>(t) * n]) << t;
    for (int j = 0; j < p; ++j) EXPECT_EQ(oroot[j], std::sqrt(inv[j + j * p]));
  }
}

TEST(DurbinWatsonBetaPars, MomentsAgainstWorkedAndReferenceValues) {
  struct Case {
    std::vector<double> x;
    int k, T;
    double mean, variance, tol;
  };
  std::vector<double> trend(24, 1.0);
  for (int t = 0; t < 12; ++t) trend[12 + t] = t + 1;
  std::vector<double> three(27, 1.0);
  const double z[9] = {0, 1, 0, 2, 0, 1, 3, 0, 1};
  for (int t = 0; t < 9; ++t) {
    three[9 + t] = z[t];
    three[18 + t] = t * t / 10.0;
  }
  const Case cases[] = {
      // A annihilates the constant: P = tr A = 18, Q = tr A^2 = 52, nu = 8.
      {std::vector<double>(10, 1.0), 1, 10, 2.25, 0.2875, 1e-15},
      // reference_fitmodels.py (dense M and A)
      {trend, 2, 12, 2.4358974358974357, 0.21364804581587823, 1e-12},
      {three, 3, 9, 2.5850453548644339, 0.11158711501896375, 1e-12},
  };
  for (const Case& c : cases) {
    double mean = kUnset, variance = kUnset;
    ASSERT_EQ(DurbinWatsonBetaPars(c.x.data(), c.k, c.T, &mean, &variance), 0);
    EXPECT_NEAR(mean, c.mean, c.tol) << c.T;
    EXPECT_NEAR(variance, c.variance, c.tol) << c.T;
  }
}

TEST(DurbinWatsonBetaPars, SingularDesignWritesNothing) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 2, 4, 6, 8, 10};
  double mean = kUnset, variance = kUnset;
  EXPECT_EQ(DurbinWatsonBetaPars(x.data(), 2, 5, &mean, &variance), -2);
  EXPECT_EQ(mean, kUnset);
  EXPECT_EQ(variance, kUnset);
}

// T <= k leaves no residual (M = 0 for a square design of full rank, X'X
// singular for fewer rows than columns, though rounding can pass its pivot
// test): -2, nothing written. T = k + 1 divides by nu = 0: status 0 with
// moments that are not finite.
TEST(DurbinWatsonBetaPars, NoResidualDegreesOfFreedom) {
  struct Case {
    int k, T, status;
  } cases[] = {{2, 2, -2}, {3, 2, -2}, {3, 1, -2}, {1, 1, -2}, {2, 3, 0}, {1, 2, 0}};
  for (const Case& c : cases) {
    const std::vector<double> x = Pseudo(static_cast<std::size_t>(c.T) * c.k, 7 * c.T + c.k);
    double mean = kUnset, variance = kUnset;
    EXPECT_EQ(DurbinWatsonBetaPars(x.data(), c.k, c.T, &mean, &variance), c.status)
        << c.T << " x " << c.k;
    if (c.status != 0) {
      EXPECT_TRUE(mean == kUnset && variance == kUnset) << c.T << " x " << c.k;
    } else {
      EXPECT_FALSE(std::isfinite(mean) && std::isfinite(variance)) << c.T << " x " << c.k;
    }
  }
}

// The dense form with T x T matrices A and G = A A, products by MatMul.
TEST(DurbinWatsonBetaPars, BitIdenticalToTheDenseMatrices) {
  for (const auto& [T, k] : {std::pair{30, 3}, std::pair{5, 2}, std::pair{3, 1}, std::pair{17, 5}}) {
    const std::vector<double> x = Pseudo(static_cast<std::size_t>(T) * k, 3 * T + k);
    std::vector<double> A(T * T, 0.0), G(T * T), xtx(k * k), F(k * k), S(T * k), P2(T * k),
        P3(k * k), P4(k * k), C(T * k), D(k * k);
    for (int t = 0; t < T; ++t) A[t + t * T] = (t == 0 || t == T - 1) ? 1.0 : 2.0;
    for (int t = 0; t + 1 < T; ++t) A[t + (t + 1) * T] = A[t + 1 + t * T] = -1.0;
    kernel::MatMulAtB(x.data(), x.data(), xtx.data(), k, T, k);
    ASSERT_EQ(kernel::InvertMatrix(xtx.data(), F.data(), k), 0);
    kernel::MatMul(x.data(), F.data(), S.data(), T, k, k);
    kernel::MatMul(A.data(), S.data(), P2.data(), T, T, k);
    kernel::MatMulAtB(x.data(), P2.data(), P3.data(), k, T, k);
    kernel::MatMul(P3.data(), P3.data(), P4.data(), k, k, k);
    kernel::MatMul(A.data(), P2.data(), C.data(), T, T, k);
    kernel::MatMulAtB(x.data(), C.data(), D.data(), k, T, k);
    kernel::MatMul(A.data(), A.data(), G.data(), T, T, T);
    const double P = kernel::Trace(A.data(), T) - kernel::Trace(P3.data(), k);
    const double Q = (kernel::Trace(G.data(), T) - 2.0 * kernel::Trace(D.data(), k)) +
                     kernel::Trace(P4.data(), k);
    const double nu = T - k - 1;
    const double mean = P / nu;
    const double variance = ((Q - P * mean) * 2.0 / nu) / (T - k + 1);

    double omean, ovariance;
    ASSERT_EQ(DurbinWatsonBetaPars(x.data(), k, T, &omean, &ovariance), 0);
    EXPECT_EQ(omean, mean) << T;
    EXPECT_EQ(ovariance, variance) << T;
  }
}

}  // namespace
