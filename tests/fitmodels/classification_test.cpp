// Classification: closed-form choices and posteriors, ties, one group,
// observations far from every group, the failure statuses, and one
// fit-then-classify round trip per model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "discriminant_fixture.h"
#include "fitmodels.h"

namespace {

constexpr double kUnset = -123.0;

TEST(FdaClass, ClosedFormChoicesAndPosteriors) {
  struct Case {
    const char* name;
    std::vector<double> functions;  // p = 1
    int g;
    double x;
    int group;
    double posterior;
  } cases[] = {
      // scores -10, -3, -7: the least negative wins, softmax 1/(1 + e^-7 + e^-4)
      {"all negative", {-10, 0, -3, 0, -7, 0}, 3, 5.0, 2, 1 / (1 + std::exp(-7.0) + std::exp(-4.0))},
      {"identical functions", {1, 2, 1, 2}, 2, 0.5, 1, 0.5},
      {"one group", {4, -1}, 1, 3.0, 1, 1.0},
      // scores 1 + 2*3 = 7 and -2 + 4*3 = 10
      {"coefficients", {1, 2, -2, 4}, 2, 3.0, 2, 1 / (1 + std::exp(-3.0))},
  };
  for (const Case& c : cases) {
    int group = -1;
    double posterior = kUnset;
    ASSERT_EQ(FDAClass(&c.x, c.functions.data(), 1, c.g, &group, &posterior), 0) << c.name;
    EXPECT_EQ(group, c.group) << c.name;
    EXPECT_NEAR(posterior, c.posterior, 1e-15) << c.name;
  }
}

// Diagonal covariances make q_i and ln(root determinant_i) closed forms.
TEST(LdaClass, MahalanobisChoiceAndOutliersFarFromEveryGroup) {
  struct Case {
    const char* name;
    int p;
    std::vector<double> cov, means, roots, x;
    int group;
    double posterior;
  } cases[] = {
      // Euclidean nearest is group 2; in the metric diag(100, 1) group 1:
      // q = 0.16 and 9.01.
      {"equal covariances", 2, {100, 0, 0, 1, 100, 0, 0, 1}, {0, 0, 5, 3}, {10, 10}, {4, 0}, 1,
       1 / (1 + std::exp(-(9.01 - 0.16) / 2))},
      // q = 3600 and 3598.8001: every density underflows; l2 - l1 = 0.59995.
      {"far, posterior inside (0, 1)", 1, {1, 1}, {0, 0.01}, {1, 1}, {60}, 2,
       1 / (1 + std::exp(-0.59995))},
      // q = 10000 and 97^2/4: l2 - l1 = 3823.875 - ln 2.
      {"far, different spreads", 1, {1, 4}, {0, 3}, {1, 2}, {100}, 2, 1.0},
      // the lower group wins a tie
      {"tie", 1, {1, 1}, {-1, 1}, {1, 1}, {0}, 1, 0.5},
      {"one group", 1, {2}, {0}, {std::sqrt(2.0)}, {1e10}, 1, 1.0},
  };
  for (const Case& c : cases) {
    const int g = static_cast<int>(c.roots.size());
    int group = -1;
    double posterior = kUnset;
    ASSERT_EQ(LDAClass(c.x.data(), c.cov.data(), c.means.data(), c.roots.data(), c.p, g, &group,
                       &posterior),
              0)
        << c.name;
    EXPECT_EQ(group, c.group) << c.name;
    EXPECT_NEAR(posterior, c.posterior, 1e-12) << c.name;
    EXPECT_GT(posterior, 0.0) << c.name;
    EXPECT_LE(posterior, 1.0) << c.name;
  }
}

TEST(CdaClass, NearestCentroidWithTiesToTheLowerGroup) {
  // p = 1, identity function; centroids 0, 4, 4.
  const std::vector<double> functions = {0, 1}, centroids = {0, 4, 4};
  const struct {
    double x;
    int group;
  } cases[] = {{1.9, 1}, {2.0, 1}, {2.1, 2}, {100, 2}, {-50, 1}};
  for (const auto& c : cases) {
    int group = -1;
    ASSERT_EQ(CDAClass(&c.x, centroids.data(), functions.data(), 1, 3, &group), 0);
    EXPECT_EQ(group, c.group) << c.x;
  }
}

TEST(Classifiers, FailuresWriteNothing) {
  int group = -7;
  double posterior = kUnset;
  const double x[2] = {1, 2};
  const double singular[8] = {1, 1, 1, 1, 1, 0, 0, 1};  // block 0 singular
  const double means[4] = {0, 0, 1, 1}, roots[2] = {1, 1}, f[6] = {0, 1, 1, 0, 1, 1};
  EXPECT_EQ(LDAClass(x, singular, means, roots, 2, 2, &group, &posterior), -2);
  EXPECT_EQ(LDAClass(x, singular, means, roots, 2, 0, &group, &posterior), -2);
  EXPECT_EQ(FDAClass(x, f, 2, 0, &group, &posterior), -2);
  EXPECT_EQ(CDAClass(x, means, f, 2, 0, &group), -2);
  EXPECT_EQ(FDAClass(x, f, -1, 2, &group, &posterior), -1);
  EXPECT_EQ(group, -7);
  EXPECT_EQ(posterior, kUnset);
}

// Each group's mean vector, classified by each fitted model, comes back to
// its own group (for CDA at distance exactly 0: the centroid is that mean,
// scored the way the classifier scores it).
TEST(RoundTrip, GroupMeansClassifyIntoTheirGroups) {
  const auto d = fittest::ThreeGroups();
  const int p = 2, g = 3;
  std::vector<double> fda((p + 1) * g), cov(g * p * p), means(p * g), roots(g), cda((p + 1) * p),
      centroids(p * g);
  ASSERT_EQ(FDA(d.data.data(), d.rows, p, d.sizes.data(), g, d.index.data(), fda.data()), 0);
  ASSERT_EQ(LDA(d.data.data(), d.rows, p, d.sizes.data(), g, d.index.data(), cov.data(),
                means.data(), roots.data()),
            0);
  ASSERT_EQ(CDA(d.data.data(), d.rows, p, d.sizes.data(), g, d.index.data(), cda.data(),
                centroids.data()),
            0);
  const double m[3][2] = {{2, 2.25}, {5.8, 6.2}, {3, 6.75}};
  for (int k = 0; k < g; ++k) {
    int group = -1;
    double posterior = kUnset;
    ASSERT_EQ(FDAClass(m[k], fda.data(), p, g, &group, &posterior), 0);
    EXPECT_EQ(group, k + 1);
    EXPECT_GT(posterior, 1.0 / g);
    ASSERT_EQ(LDAClass(m[k], cov.data(), means.data(), roots.data(), p, g, &group, &posterior), 0);
    EXPECT_EQ(group, k + 1);
    EXPECT_GT(posterior, 1.0 / g);
    ASSERT_EQ(CDAClass(m[k], centroids.data(), cda.data(), p, g, &group), 0);
    EXPECT_EQ(group, k + 1);
    // z of the mean equals its centroid exactly
    for (int l = 0; l < p; ++l) {
      double z = cda[l * (p + 1)];
      for (int j = 0; j < p; ++j) z += cda[l * (p + 1) + 1 + j] * m[k][j];
      EXPECT_EQ(z, centroids[k * p + l]);
    }
  }
}

}  // namespace
