// Discriminant fits: one-variable closed forms, reference values of
// tests/fitmodels/reference_fitmodels.py, the failure statuses, and bit-for-
// bit agreement of the in-place group moments with gathered copies and
// kernel::Covariance / kernel::Correlation on each pair of columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "discriminant_fixture.h"
#include "fitmodels.h"
#include "internal.h"
#include "kernel/eigen.h"
#include "kernel/matrix.h"
#include "oracles/covariance.h"

namespace {

constexpr double kUnset = -123.0;
using fittest::ThreeGroups;

TEST(Fda, OneVariableClosedForm) {
  // Groups {1, 2, 3} and {5, 7, 9}: means 2 and 7, pooled variance
  // (2*1 + 2*4)/(6 - 2) = 2.5; block l = (-m_l^2/(2 s^2), m_l/s^2).
  const std::vector<double> data = {1, 2, 3, 5, 7, 9};
  const std::vector<int> sizes = {3, 3}, index = {1, 2, 3, 4, 5, 6};
  double f[4];
  ASSERT_EQ(FDA(data.data(), 6, 1, sizes.data(), 2, index.data(), f), 0);
  EXPECT_DOUBLE_EQ(f[0], -0.8);
  EXPECT_DOUBLE_EQ(f[1], 0.8);
  EXPECT_DOUBLE_EQ(f[2], -9.8);
  EXPECT_DOUBLE_EQ(f[3], 2.8);
}

TEST(Fda, ThreeGroupsMatchTheReference) {
  const auto d = ThreeGroups();
  const double expected[9] = {-3.4715909090909096, 2.295454545454546,  1.0454545454545456,
                              -28.265151515151516, 6.863636363636363,  2.6969696969696977,
                              -18.97159090909091,  1.295454545454545,  5.045454545454547};
  double f[9];
  ASSERT_EQ(FDA(d.data.data(), d.rows, 2, d.sizes.data(), 3, d.index.data(), f), 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(f[i], expected[i], 1e-12) << i;
}

TEST(Lda, ThreeGroupsMatchTheReference) {
  const auto d = ThreeGroups();
  double cov[12], means[6], roots[3];
  ASSERT_EQ(LDA(d.data.data(), d.rows, 2, d.sizes.data(), 3, d.index.data(), cov, means, roots), 0);
  const double m[6] = {2, 2.25, 5.8, 6.2, 3, 6.75};
  const double c[12] = {2.0 / 3, 1.0 / 3, 1.0 / 3, 11.0 / 12, 0.7, 0.55, 0.55, 1.7,
                        2.0 / 3, 1.0 / 3, 1.0 / 3, 11.0 / 12};
  const double r[3] = {0.70710678118654746, 0.94207218407083859, 0.70710678118654746};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(means[i], m[i], 1e-15) << i;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(cov[i], c[i], 1e-15) << i;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(roots[k], r[k], 1e-15) << k;
}

TEST(Lda, SmallDeterminantStopsAtThatGroup) {
  auto d = ThreeGroups();
  for (int r = 4; r < 9; ++r) {  // group 1 on a scale of 1e-3: det ~ 1e-12
    d.data[r] *= 1e-3;
    d.data[14 + r] *= 1e-3;
  }
  std::vector<double> cov(12, kUnset), means(6, kUnset), roots(3, kUnset);
  ASSERT_EQ(LDA(d.data.data(), d.rows, 2, d.sizes.data(), 3, d.index.data(), cov.data(),
                means.data(), roots.data()),
            -2);
  EXPECT_NEAR(roots[0], 0.70710678118654746, 1e-15);
  // raw determinant of group 1: (0.7*1.7 - 0.55^2) * 1e-12
  EXPECT_NEAR(roots[1], 0.8875e-12, 1e-24);
  EXPECT_EQ(roots[2], kUnset);
  EXPECT_NEAR(means[2], 5.8e-3, 1e-17);
  for (int i = 4; i < 6; ++i) EXPECT_EQ(means[i], kUnset);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(cov[i], kUnset);
}

TEST(Cda, OneVariableClosedFormWithUnequalGroups) {
  // Groups {1, 2, 3} and {5, 7, 9, 7}: means 2 and 7, W = 2*1 + 3*(8/3) = 10,
  // N - g = 5, s^2 = 2. The constant centres on the unweighted mean of the
  // means, 4.5 (not on the overall mean 34/7): f(x) = (x - 4.5)/sqrt 2.
  const std::vector<double> data = {1, 2, 3, 5, 7, 9, 7};
  const std::vector<int> sizes = {3, 4}, index = {1, 2, 3, 4, 5, 6, 7};
  double f[2], centroids[2];
  ASSERT_EQ(CDA(data.data(), 7, 1, sizes.data(), 2, index.data(), f, centroids), 0);
  const double s = std::sqrt(2.0);
  EXPECT_NEAR(f[0], -4.5 / s, 1e-13);
  EXPECT_NEAR(f[1], 1 / s, 1e-14);
  EXPECT_NEAR(centroids[0], -2.5 / s, 1e-13);
  EXPECT_NEAR(centroids[1], 2.5 / s, 1e-13);
}

// Two groups in two variables: one non-zero eigenvalue; its function comes
// first, the other (eigenvalue 0) is still written and scores both group
// means alike. Eigenvectors are determined up to sign.
TEST(Cda, TwoGroupsMatchTheReferenceUpToSign) {
  const auto d = ThreeGroups();
  const std::vector<int> sizes = {4, 5};
  double f[6], c[4];
  ASSERT_EQ(CDA(d.data.data(), d.rows, 2, sizes.data(), 2, d.index.data(), f, c), 0);
  const double expected[2][3] = {{4.964694253915443, -0.9706528260662196, -0.27908833899578384},
                                 {0.1591736348704309, 0.9672859349818475, -0.9305535577040559}};
  for (int k = 0; k < 2; ++k) {
    const double sign = f[3 * k + 1] * expected[k][1] > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * f[3 * k + i], expected[k][i], 1e-12) << k << i;
  }
  EXPECT_NEAR(std::fabs(c[0]), 2.3954398390424902, 1e-12);
  EXPECT_NEAR(c[0], -c[2], 1e-12);
  EXPECT_NEAR(c[1], 0.0, 1e-12);
  EXPECT_NEAR(c[3], 0.0, 1e-12);
}

TEST(Cda, CentroidsOfThreeGroupsAverageToZero) {
  const auto d = ThreeGroups();
  double f[6], c[6];
  ASSERT_EQ(CDA(d.data.data(), d.rows, 2, d.sizes.data(), 3, d.index.data(), f, c), 0);
  for (int l = 0; l < 2; ++l) EXPECT_NEAR((c[l] + c[2 + l] + c[4 + l]) / 3, 0.0, 1e-13) << l;
}

TEST(DiscriminantFits, DegenerateGroupsFailWithoutWriting) {
  const auto d = ThreeGroups();
  struct Case {
    const char* name;
    std::vector<double> data;
    std::vector<int> sizes, index;
  };
  std::vector<double> constant = d.data;
  for (int r = 0; r < 14; ++r) constant[14 + r] = 4.0;  // second variable constant
  std::vector<int> outOfRange = d.index;
  outOfRange[5] = 15;
  std::vector<int> negativeSize = d.sizes;
  negativeSize[1] = -5;
  const Case cases[] = {
      {"constant variable", constant, d.sizes, d.index},
      {"row number beyond the data", d.data, d.sizes, outOfRange},
      {"row number 0", d.data, d.sizes, {0, 1, 4, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"negative group size", d.data, negativeSize, d.index},
      {"empty group", d.data, {4, 0, 9}, d.index},
      {"group of one", d.data, {4, 1, 8}, d.index},
  };
  for (const Case& c : cases) {
    std::vector<double> f(9, kUnset), centroids(6, kUnset);
    EXPECT_EQ(FDA(c.data.data(), 14, 2, c.sizes.data(), 3, c.index.data(), f.data()), -2) << c.name;
    EXPECT_EQ(f, std::vector<double>(9, kUnset)) << c.name;
    EXPECT_EQ(CDA(c.data.data(), 14, 2, c.sizes.data(), 3, c.index.data(), f.data(),
                  centroids.data()),
              -2)
        << c.name;
    EXPECT_EQ(f, std::vector<double>(9, kUnset)) << c.name;
    EXPECT_EQ(centroids, std::vector<double>(6, kUnset)) << c.name;
    std::vector<double> cov(12), means(6), roots(3);
    EXPECT_EQ(LDA(c.data.data(), 14, 2, c.sizes.data(), 3, c.index.data(), cov.data(),
                  means.data(), roots.data()),
              -2)
        << c.name;
  }
}

// ---- The in-place moments against gathered copies ------------------------

std::vector<double> Pseudo(std::size_t n, std::uint64_t seed) {
  std::vector<double> v(n);
  for (double& e : v) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    e = static_cast<double>(seed >> 11) / 9007199254740992.0 * 20.0 - 3.0;
  }
  return v;
}

// The gathered group matrix (n x p) of the listed rows.
std::vector<double> Gather(const std::vector<double>& data, int rows, int p, const int* index,
                           int n) {
  std::vector<double> g(static_cast<std::size_t>(n) * p);
  for (int j = 0; j < p; ++j)
    for (int i = 0; i < n; ++i) g[i + j * n] = data[index[i] - 1 + j * rows];
  return g;
}


struct Sample {
  int rows, p, g;
  std::vector<double> data;
  std::vector<int> sizes, index;
};

Sample RandomGroups() {
  Sample s{60, 4, 3, Pseudo(240, 11), {17, 20, 19}, {}};
  for (int i = 0; i < 56; ++i) s.index.push_back((i * 37) % 60 + 1);  // a permutation, 4 rows unused
  for (int r = 0; r < 60; ++r) s.data[r + 2 * 60] += s.data[r] + 1e3;  // correlated, offset
  return s;
}

TEST(GroupMoments, BitIdenticalToGatheredColumns) {
  Sample s = RandomGroups();
  for (int r = 0; r < 60; ++r) s.data[r + 3 * 60] = 2.5;  // a constant column
  std::vector<double> means(s.p), matrix(s.p * s.p), row(s.p);
  const int n = 20;
  const fitmodels::GroupRows group{s.data.data(), s.rows, s.p, s.index.data() + 17, n};
  const auto gathered = Gather(s.data, s.rows, s.p, s.index.data() + 17, n);
  for (int kind : {1, 0}) {
    fitmodels::CovarianceMatrix(group, kind, means.data(), matrix.data(), row.data());
    EXPECT_EQ(matrix, oracle::CovarianceMatrix(gathered, n, s.p, kind)) << kind;
    for (int j = 0; j < s.p; ++j)
      EXPECT_EQ(means[j], kernel::VectorSum(gathered.data() + j * n, n) / n);
  }
}

// LDA and FDA by the literal steps: gather each group, its covariance
// matrix from the pairwise routine, scatter = covariance (n_k - 1), pooled
// over N - g, InvertMatrix, LuDeterminant.
TEST(DiscriminantFits, BitIdenticalToTheGatheringForm) {
  const Sample s = RandomGroups();
  const int p = s.p, g = s.g;
  std::vector<double> W(p * p, 0.0), M(p * g), cov(g * p * p), roots(g);
  int offset = 0, N = 0;
  for (int k = 0; k < g; ++k) {
    const int n = s.sizes[k];
    const auto group = Gather(s.data, s.rows, p, s.index.data() + offset, n);
    for (int j = 0; j < p; ++j) M[j + k * p] = kernel::VectorSum(group.data() + j * n, n) / n;
    auto Q = oracle::CovarianceMatrix(group, n, p, 1);
    kernel::CopyVector(Q.data(), cov.data() + k * p * p, p * p);
    auto P = Q;
    const double det = kernel::LuDeterminant(P.data(), p);
    ASSERT_GT(det, 1e-6);
    roots[k] = std::sqrt(det);
    kernel::ScaleVector(Q.data(), p * p, n - 1);
    kernel::AddVector(W.data(), Q.data(), p * p);
    offset += n;
    N += n;
  }
  kernel::ScaleVector(W.data(), p * p, 1.0 / (N - g));
  std::vector<double> Si(p * p), functions((p + 1) * g);
  ASSERT_EQ(kernel::InvertMatrix(W.data(), Si.data(), p), 0);
  for (int l = 0; l < g; ++l) {
    const double* m = M.data() + l * p;
    double c = 0.0;
    for (int a = 0; a < p; ++a)
      for (int t = 0; t < p; ++t) c += Si[t + a * p] * m[a] * m[t];
    functions[l * (p + 1)] = -0.5 * c;
    for (int t = 0; t < p; ++t) {
      double sum = 0.0;
      for (int a = 0; a < p; ++a) sum += Si[t + a * p] * m[a];
      functions[l * (p + 1) + 1 + t] = sum;
    }
  }

  std::vector<double> ocov(g * p * p), omeans(p * g), oroots(g), ofunctions((p + 1) * g);
  ASSERT_EQ(LDA(s.data.data(), s.rows, p, s.sizes.data(), g, s.index.data(), ocov.data(),
                omeans.data(), oroots.data()),
            0);
  EXPECT_EQ(ocov, cov);
  EXPECT_EQ(omeans, M);
  EXPECT_EQ(oroots, roots);
  ASSERT_EQ(FDA(s.data.data(), s.rows, p, s.sizes.data(), g, s.index.data(), ofunctions.data()), 0);
  EXPECT_EQ(ofunctions, functions);
}

// The selection sort of the canonical functions: position j takes the first
// largest of positions j ... p-1 and swaps it in, carrying the eigenvector
// columns along. Orders worked by hand; the swaps can reverse equal values.
TEST(Cda, SelectionSortOfTheEigenvalues) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> values, sorted;
    std::vector<int> from;  // original column now at each position
  } cases[] = {
      {"already decreasing", {5, 4, 3}, {5, 4, 3}, {0, 1, 2}},
      {"first of equals wins", {1, 3, 3, 2}, {3, 3, 2, 1}, {1, 2, 3, 0}},
      {"swap reverses a tie", {1, 1, 2}, {2, 1, 1}, {2, 1, 0}},
      {"all equal", {2, 2, 2}, {2, 2, 2}, {0, 1, 2}},
      {"NaN stays", {1, nan, 3}, {3, nan, 1}, {2, 1, 0}},
      {"order one", {7}, {7}, {0}},
  };
  for (const Case& c : cases) {
    const int p = static_cast<int>(c.values.size());
    std::vector<double> values = c.values, vectors(p * p);
    for (int i = 0; i < p * p; ++i) vectors[i] = i;  // column j holds j*p ... j*p + p-1
    fitmodels::SortDecreasing(values.data(), vectors.data(), p);
    for (int j = 0; j < p; ++j) {
      if (std::isnan(c.sorted[j])) {
        EXPECT_TRUE(std::isnan(values[j])) << c.name;
      } else {
        EXPECT_EQ(values[j], c.sorted[j]) << c.name << " " << j;
      }
      for (int i = 0; i < p; ++i) EXPECT_EQ(vectors[i + j * p], c.from[j] * p + i) << c.name;
    }
  }
}

// CDA by the literal steps: gathered groups and the pairwise covariance
// routine for W and the total scatter, B = T - W, the generalized
// eigenproblem, the selection sort with its unconditional swap, V =
// sqrt(N - g) X, and each centroid accumulated from the function's constant
// (the order in which the classifier scores an observation).
TEST(Cda, BitIdenticalToTheGatheringForm) {
  const Sample s = RandomGroups();
  const int p = s.p, g = s.g;
  std::vector<double> W(p * p, 0.0), M(p * g);
  std::vector<int> all;
  int offset = 0;
  for (int k = 0; k < g; ++k) {
    const int n = s.sizes[k];
    const auto group = Gather(s.data, s.rows, p, s.index.data() + offset, n);
    for (int j = 0; j < p; ++j) M[j + k * p] = kernel::VectorSum(group.data() + j * n, n) / n;
    auto Q = oracle::CovarianceMatrix(group, n, p, 1);
    kernel::ScaleVector(Q.data(), p * p, n - 1);
    kernel::AddVector(W.data(), Q.data(), p * p);
    all.insert(all.end(), s.index.begin() + offset, s.index.begin() + offset + n);
    offset += n;
  }
  const int N = offset;
  std::vector<double> grand(p);
  for (int j = 0; j < p; ++j) {
    double sum = 0.0;
    for (int k = 0; k < g; ++k) sum += M[j + k * p];
    grand[j] = sum / g;
  }
  auto B = oracle::CovarianceMatrix(Gather(s.data, s.rows, p, all.data(), N), N, p, 1);
  kernel::ScaleVector(B.data(), p * p, N - 1);
  kernel::SubtractVector(B.data(), W.data(), p * p);
  int rotations = 0;
  ASSERT_EQ(kernel::GeneralizedEigen(B.data(), W.data(), p, 1e-6, &rotations), 0);
  std::vector<double> lambda(p);
  for (int j = 0; j < p; ++j) lambda[j] = B[j + j * p];
  for (int j = 0; j < p; ++j) {
    int best = j;
    for (int i = j + 1; i < p; ++i)
      if (lambda[i] > lambda[best]) best = i;
    std::swap(lambda[j], lambda[best]);
    kernel::SwapColumns(W.data(), p, j, best);
  }
  std::vector<double> V = W;
  kernel::ScaleVector(V.data(), p * p, std::sqrt(static_cast<double>(N - g)));
  std::vector<double> functions((p + 1) * p), centroids(p * g);
  for (int k = 0; k < p; ++k) {
    double sum = 0.0;
    for (int l = 0; l < p; ++l) sum += V[l + k * p] * grand[l];
    functions[k * (p + 1)] = -sum;
    for (int l = 0; l < p; ++l) functions[k * (p + 1) + 1 + l] = V[l + k * p];
  }
  for (int k = 0; k < g; ++k) {
    for (int l = 0; l < p; ++l) {
      double score = functions[l * (p + 1)];
      for (int m = 0; m < p; ++m) score += V[m + l * p] * M[m + k * p];
      centroids[k * p + l] = score;
    }
  }

  std::vector<double> ofunctions((p + 1) * p), ocentroids(p * g);
  ASSERT_EQ(CDA(s.data.data(), s.rows, p, s.sizes.data(), g, s.index.data(), ofunctions.data(),
                ocentroids.data()),
            0);
  EXPECT_EQ(ofunctions, functions);
  EXPECT_EQ(ocentroids, centroids);
}

}  // namespace
