// Poisson, logistic and probit regression: intercept-only closed forms,
// maximum-likelihood fits against tests/fitmodels/reference_fitmodels.py,
// the 0/0 convergence rule, iteration limits, separation, overflow of the
// linear predictor, and the probit tails through the Mills ratio.
//
// The fit stops at the iterate whose Newton step is at most 1e-6 of |beta|
// and does not apply that step, so beta (and the variances evaluated there)
// agree with the exact maximum to about 1e-6 relative, which is the
// tolerance used below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fitmodels.h"
#include "internal.h"

namespace {

constexpr double kUnset = -123.0;
using Fit = int(STATLIBS_CALL*)(const double*, const double*, double*, int, int, int*, double*);

struct Result {
  int status, iterations;
  std::vector<double> beta, variances;
};

Result Fitted(Fit fit, const std::vector<double>& y, const std::vector<double>& x, int p,
           int maxIterations) {
  Result r{0, maxIterations, std::vector<double>(p, kUnset), std::vector<double>(p, kUnset)};
  r.status = fit(y.data(), x.data(), r.beta.data(), p, static_cast<int>(y.size()), &r.iterations,
                 r.variances.data());
  return r;
}

std::vector<double> WithIntercept(const std::vector<double>& column) {
  std::vector<double> x(column.size(), 1.0);
  x.insert(x.end(), column.begin(), column.end());
  return x;
}

TEST(Glm, InterceptOnlyClosedForms) {
  // Poisson: beta = ln ybar, variance 1/(n ybar); logistic with k ones of n:
  // beta = ln(k/(n-k)), variance 1/(n phat (1 - phat)).
  const std::vector<double> counts = {2, 0, 3, 1, 4, 2, 5, 1};  // ybar = 2.25
  const std::vector<double> binary = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0};  // 3 of 10
  const std::vector<double> ones8(8, 1.0), ones10(10, 1.0);
  const Result poisson = Fitted(PoissonRegression, counts, ones8, 1, 50);
  ASSERT_EQ(poisson.status, 0);
  EXPECT_NEAR(poisson.beta[0], std::log(2.25), 1e-6);
  EXPECT_NEAR(poisson.variances[0], 1.0 / (8 * 2.25), 1e-7);
  EXPECT_GE(poisson.iterations, 2);
  const Result logistic = Fitted(LogisticRegression, binary, ones10, 1, 50);
  ASSERT_EQ(logistic.status, 0);
  EXPECT_NEAR(logistic.beta[0], std::log(3.0 / 7.0), 1e-6);
  EXPECT_NEAR(logistic.variances[0], 1.0 / (10 * 0.3 * 0.7), 1e-6);
}

TEST(Glm, SlopeFitsMatchTheReference) {
  const std::vector<double> x = WithIntercept({-2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 2.5});
  const std::vector<double> y = {0, 0, 1, 0, 0, 1, 0, 1, 1, 1};
  struct Case {
    const char* name;
    Fit fit;
    double b0, b1, v0, v1;
  } cases[] = {
      {"logistic", LogisticRegression, -0.2718483568769201, 1.0873934275076806,
       0.6478723537893097, 0.4520257403700834},
      {"probit", ProbitRegression, -0.1465490674672993, 0.6680476895913672,
       0.21573493472384875, 0.14547649781371733},
  };
  for (const Case& c : cases) {
    const Result r = Fitted(c.fit, y, x, 2, 50);
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_NEAR(r.beta[0], c.b0, 2e-6) << c.name;
    EXPECT_NEAR(r.beta[1], c.b1, 2e-6) << c.name;
    EXPECT_NEAR(r.variances[0], c.v0, 1e-6) << c.name;
    EXPECT_NEAR(r.variances[1], c.v1, 1e-6) << c.name;
  }
}

// Half of the y equal to 1: the score at beta = 0 is exactly 0, so is every
// step, and beta = 0 is the exact maximum.
TEST(Glm, ZeroStepAtZeroBetaConverges) {
  const std::vector<double> y = {1, 0, 1, 0, 0, 1};
  const std::vector<double> ones(6, 1.0);
  for (Fit fit : {LogisticRegression, ProbitRegression}) {
    const Result r = Fitted(fit, y, ones, 1, 10);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.iterations, 2);
    EXPECT_EQ(r.beta[0], 0.0);
    EXPECT_TRUE(std::isfinite(r.variances[0]));
  }
  const Result logistic = Fitted(LogisticRegression, y, ones, 1, 10);
  EXPECT_DOUBLE_EQ(logistic.variances[0], 4.0 / 6);  // 1/(n/4)
  // probit: information n phi(0)^2 / (1/4) = 6 * 4 / (2 pi)
  const Result probit = Fitted(ProbitRegression, y, ones, 1, 10);
  EXPECT_NEAR(probit.variances[0], 2 * M_PI / 24, 1e-15);
}

TEST(Glm, IterationLimits) {
  const std::vector<double> counts = {2, 0, 3, 1};
  const std::vector<double> ones(4, 1.0);
  for (Fit fit : {PoissonRegression, LogisticRegression, ProbitRegression}) {
    const std::vector<double> y = fit == PoissonRegression ? counts : std::vector<double>{1, 0, 0, 0};
    const Result none = Fitted(fit, y, ones, 1, 0);
    EXPECT_EQ(none.status, -3);
    EXPECT_EQ(none.beta[0], 0.0);
    EXPECT_EQ(none.variances[0], kUnset);
    EXPECT_EQ(none.iterations, 0);
    const Result one = Fitted(fit, y, ones, 1, 1);
    EXPECT_EQ(one.status, -3);
    EXPECT_EQ(one.iterations, 1);
    EXPECT_NE(one.beta[0], 0.0);
    EXPECT_EQ(one.beta[0], -one.variances[0]);  // beta = 0 - step
  }
}

// All responses 0: beta runs towards minus infinity, the Hessian shrinks
// until the inversion fails or the limit is reached; never "converged".
TEST(Glm, SeparationNeverConverges) {
  const std::vector<double> y(5, 0.0);
  const std::vector<double> ones(5, 1.0);
  for (Fit fit : {LogisticRegression, ProbitRegression}) {
    for (int limit : {20, 200}) {
      const Result r = Fitted(fit, y, ones, 1, limit);
      EXPECT_TRUE(r.status == -2 || r.status == -3) << r.status;
      EXPECT_LT(r.beta[0], -2.0);
      EXPECT_EQ(r.iterations, limit);
    }
  }
  const Result r = Fitted(LogisticRegression, y, ones, 1, 200);
  EXPECT_EQ(r.status, -2);
}

// A mean of 1e300: the first step from beta = 0 overshoots to 1e300 and
// exp(eta) overflows. No finite limit exists there: status -2, not a NaN fit.
TEST(Glm, PoissonOverflowIsANumericalFailure) {
  const std::vector<double> y = {1e300, 2e300, 3e300};
  const std::vector<double> ones(3, 1.0);
  const Result r = Fitted(PoissonRegression, y, ones, 1, 20);
  EXPECT_EQ(r.status, -2);
  EXPECT_TRUE(std::isfinite(r.beta[0]));
  EXPECT_EQ(r.iterations, 20);
}

TEST(Glm, NaNResponseIsANumericalFailure) {
  const std::vector<double> y = {1, 0, std::numeric_limits<double>::quiet_NaN(), 1};
  const std::vector<double> ones(4, 1.0);
  for (Fit fit : {PoissonRegression, LogisticRegression, ProbitRegression}) {
    const Result r = Fitted(fit, y, ones, 1, 20);
    EXPECT_EQ(r.status, -2);
    EXPECT_EQ(r.beta[0], 0.0);
    EXPECT_EQ(r.variances[0], kUnset);
  }
}

// Score factor and weight where Phi(eta) rounds to exactly 0 or 1, against
// the Mills-ratio values of the reference script (scipy's erfcx).
TEST(Glm, ProbitTailsThroughTheMillsRatio) {
  struct Case {
    double eta, y, h, w;
  } cases[] = {
      {10, 0, -10.098093233962512, 0.99055462217434431},
      {10, 1, 7.6945986267064199e-23, 7.6945986267064195e-22},
      {-10, 1, 10.098093233962512, 0.99055462217434431},
      {-10, 0, -7.6945986267064199e-23, 7.6945986267064195e-22},
      {40, 0, -40.024968847207269, 0.99937733162162423},
      {-40, 1, 40.024968847207269, 0.99937733162162423},
      {300, 0, -300.0033332592634, 0.99998888963721755},
      {-300, 1, 300.0033332592634, 0.99998888963721755},
      // A proportion: the observed information y l1 (l1 + eta) + (1 - y) l0 (l0 - eta),
      // not h (h + eta).
      {12, 0.25, -9.0616606314407129, 0.7449969552481004},
      {-12, 0.75, 9.0616606314407129, 0.7449969552481004},  // the mirror image
  };
  for (const Case& c : cases) {
    double w = kUnset, h = kUnset;
    fitmodels::ProbitTerms(c.eta, c.y, w, h);
    EXPECT_NEAR(h, c.h, 1e-13 * std::fabs(c.h)) << c.eta << " " << c.y;
    EXPECT_NEAR(w, c.w, 1e-11 * std::fabs(c.w)) << c.eta << " " << c.y;
  }
  double w, h;
  fitmodels::ProbitTerms(1e200, 0, w, h);  // the weight tends to 1
  EXPECT_NEAR(w, 1.0, 1e-15);
  EXPECT_EQ(h, -1e200);
}

// Responses that are proportions: a dose-response design of 200 groups,
// k_i of 20 responding at dose x_i. The weight is the observed information at
// y, so Newton reaches the maximum that statsmodels finds:
//   i = np.arange(200); x = -2.0 + 4.0 * i / 199.0
//   k = np.clip(np.floor(20.0 * i / 199.0) + (i * 7) % 5 - 2, 0, 20)
//   m = sm.GLM(k / 20.0, np.column_stack([np.ones(200), x]),
//              family=sm.families.Binomial(link=sm.families.links.probit()))
//   r = m.fit(method="newton", tol=1e-14, maxiter=200); r.params, r.bse**2
// (bse from the inverse observed Hessian). Every response 0.5 on a constant:
// beta = 0 exactly, information n 4 phi(0)^2 = 6 (2/pi).
TEST(Glm, ProbitOnProportionsReachesTheMaximum) {
  const int n = 200;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = -2.0 + 4.0 * i / 199.0;
    const double k = std::floor(20.0 * i / 199.0) + (i * 7) % 5 - 2;
    y[i] = std::min(std::max(k, 0.0), 20.0) / 20.0;
  }
  const Result r = Fitted(ProbitRegression, y, WithIntercept(x), 2, 100);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.beta[0], -0.08358971639049065, 1e-6);
  EXPECT_NEAR(r.beta[1], 0.7613439507090832, 1e-6);
  EXPECT_NEAR(r.variances[0], 0.010218674535770638, 1e-8);
  EXPECT_NEAR(r.variances[1], 0.009799925437905357, 1e-8);

  const std::vector<double> half(6, 0.5), ones(6, 1.0);
  const Result h = Fitted(ProbitRegression, half, ones, 1, 10);
  ASSERT_EQ(h.status, 0);
  EXPECT_EQ(h.beta[0], 0.0);
  EXPECT_NEAR(h.variances[0], M_PI / 12, 1e-15);
}

// Points far out on both sides have Phi(eta) = 0 or 1 at the maximum; the
// literal score factor would be 0/0 there.
TEST(Glm, ProbitWithFittedProbabilitiesOfZeroAndOne) {
  const std::vector<double> x = WithIntercept({-60, -50, -1, -0.5, 0, 0.3, 0.8, 1.2, 50, 60});
  const std::vector<double> y = {0, 0, 0, 1, 0, 1, 0, 1, 1, 1};
  const Result r = Fitted(ProbitRegression, y, x, 2, 100);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.beta[0], -0.06574136196265916, 1e-6);
  EXPECT_NEAR(r.beta[1], 0.48283442435094154, 1e-6);
  EXPECT_NEAR(r.variances[0], 0.28446640701757225, 1e-6);
  EXPECT_NEAR(r.variances[1], 0.5426202123943648, 1e-6);
}

// At the maximum the outer points have eta near -758 and +758: exp(-eta)
// overflows and mu = 1/(1 + inf) = 0, the exact limit (weight 0, score y).
TEST(Glm, LogisticWithExpOverflowingAtTheMaximum) {
  const std::vector<double> x = WithIntercept({-1000, -800, -1, -0.5, 0, 0.3, 0.8, 1.2, 800, 1000});
  const std::vector<double> y = {0, 0, 0, 1, 0, 1, 0, 1, 1, 1};
  const Result r = Fitted(LogisticRegression, y, x, 2, 100);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.beta[0], -0.10225277738863958, 1e-6);
  EXPECT_NEAR(r.beta[1], 0.7583897654855422, 1e-6);
  EXPECT_NEAR(r.variances[0], 0.7450163016653577, 1e-6);
  EXPECT_NEAR(r.variances[1], 1.3864160994721717, 1e-6);
}

}  // namespace
