// Proportional-hazards regression: coefficients and information against R's
// coxph (reference_coxph.R, Breslow ties), the risk-set accumulation against
// the direct formula summed over every pair of subjects, the statuses for a
// singular information matrix, and the cap on Newton passes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "internal.h"
#include "kernel/matrix.h"
#include "lifefit.h"

namespace {

const std::vector<double> kTime = {5, 8, 8, 10, 12, 12, 12, 15, 18, 21, 21, 25, 30, 33, 40};
const std::vector<double> kStatus = {1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
const std::vector<double> kX1 = {1.2, 0.4, -0.3, 0.9, -1.1, 0.2, 0.5, -0.7,
                                 1.5, -0.2, 0.0, -1.4, 0.3, -0.8, -1.0};
const std::vector<double> kX2 = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1};

TEST(CoxHazard, AgreesWithCoxph) {
  // reference_coxph.R: coxph's iterates after 3 steps, and its information at
  // the iterate after 2 (the last one at which convergence was judged).
  {
    double beta, info;
    int it = -1;
    EXPECT_EQ(CoxHazard(kTime.data(), kStatus.data(), kX1.data(), &beta, &info, 15, 1, &it), 0);
    EXPECT_EQ(it, 3);
    EXPECT_NEAR(beta, 0.665733145706, 1e-11);
    EXPECT_NEAR(info, 5.4955489037, 1e-9);
  }
  std::vector<double> X(kX1);
  X.insert(X.end(), kX2.begin(), kX2.end());
  double beta[2], info[2];
  int it = -1;
  EXPECT_EQ(CoxHazard(kTime.data(), kStatus.data(), X.data(), beta, info, 15, 2, &it), 0);
  EXPECT_EQ(it, 3);
  EXPECT_NEAR(beta[0], 0.714162224313, 1e-11);
  EXPECT_NEAR(beta[1], -0.262166985964, 1e-11);
  EXPECT_NEAR(info[0], 5.32525896848, 1e-9);
  EXPECT_NEAR(info[1], 2.144782924, 1e-9);
}

// The convergence test on the score is absolute: the covariate x1 in units
// c times larger has beta / c as its exact solution, but the score and the
// information shrink with c and c^2. coxph's converged coefficient
// (reference_coxph.R's data, coxph.control(eps = 1e-12, iter.max = 50)):
// 0.665733146311644.
TEST(CoxHazard, AccuracyDependsOnTheCovariatesUnits) {
  const double converged = 0.665733146311644;
  struct Case {
    double spread;
    int status;
    double lowest, highest;  // relative error of beta * spread
  } cases[] = {{100.0, 0, 0.0, 1e-12}, {1.0, 0, 0.0, 1e-8}, {1e-3, 0, 1e-5, 5e-4},
               {1e-4, -2, 0.0, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> x(kX1);
    for (double& v : x) v *= c.spread;
    double beta = 0.0, info = 0.0;
    int it = -1;
    ASSERT_EQ(CoxHazard(kTime.data(), kStatus.data(), x.data(), &beta, &info, 15, 1, &it), c.status)
        << c.spread;
    if (c.status != 0) continue;
    const double error = std::fabs(beta * c.spread - converged) / converged;
    EXPECT_GE(error, c.lowest) << c.spread;
    EXPECT_LE(error, c.highest) << c.spread;
  }
}

// Newton-Raphson with g and H summed over all pairs (i, j), weight w_j when
// t_j >= t_i, uncentred covariates; no cap.
int DirectCox(const std::vector<double>& t, const std::vector<double>& s,
              const std::vector<double>& X, int n, int p, std::vector<double>& beta,
              std::vector<double>& info, int* iterations) {
  beta.assign(p, 0.0);
  info.assign(p, 0.0);
  *iterations = 0;
  std::vector<double> w(n), xbar(n * p), g(p), H(p * p), Hinv(p * p), delta(p);
  for (;;) {
    for (int j = 0; j < n; ++j) {
      double eta = 0;
      for (int k = 0; k < p; ++k) eta += beta[k] * X[j + k * n];
      w[j] = std::exp(eta);
    }
    for (int i = 0; i < n; ++i) {
      double si = 0;
      std::vector<double> acc(p, 0.0);
      for (int j = 0; j < n; ++j) {
        const double e = t[j] >= t[i] ? w[j] : 0.0;
        for (int k = 0; k < p; ++k) acc[k] += e * X[j + k * n];
        si += e;
      }
      for (int k = 0; k < p; ++k) xbar[i + k * n] = acc[k] / si;
    }
    for (int k = 0; k < p; ++k) {
      g[k] = 0;
      for (int i = 0; i < n; ++i) g[k] += (X[i + k * n] - xbar[i + k * n]) * s[i];
    }
    std::fill(H.begin(), H.end(), 0.0);
    for (int i = 0; i < n; ++i) {
      std::vector<double> A(p * p, 0.0), q(p), qq(p * p);
      double si = 0;
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < p; ++k) q[k] = X[j + k * n] - xbar[i + k * n];
        kernel::MatMulABt(q.data(), q.data(), qq.data(), p, 1, p);
        const double e = t[j] >= t[i] ? w[j] : 0.0;
        for (int a = 0; a < p * p; ++a) A[a] += e * qq[a];
        si += e;
      }
      for (int a = 0; a < p * p; ++a) H[a] -= (A[a] / si) * s[i];
    }
    const int st = kernel::InvertMatrix(H.data(), Hinv.data(), p);
    for (int k = 0; k < p; ++k) info[k] = -H[k + k * p];
    if (st != 0) return st;
    kernel::MatMul(Hinv.data(), g.data(), delta.data(), p, p, 1);
    for (int k = 0; k < p; ++k) beta[k] -= delta[k];
    ++*iterations;
    if (!(kernel::SumOfSquares(g.data(), p) > 1e-6)) return 0;
  }
}

TEST(CoxHazard, RiskSetSumsAgreeWithTheDirectFormula) {
  std::mt19937 gen(9);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_int_distribution<int> day(1, 25), c(0, 3);
  for (int p : {1, 3}) {
    const int n = 80;
    std::vector<double> t(n), s(n), X(n * p);
    for (int i = 0; i < n; ++i) {
      t[i] = day(gen);  // many ties
      s[i] = c(gen) > 0;
      for (int k = 0; k < p; ++k) X[i + k * n] = 10.0 + z(gen) + (k == 0 ? 0.1 * t[i] : 0.0);
    }
    std::vector<double> bRef, iRef, beta(p), info(p);
    int itRef, it;
    const int stRef = DirectCox(t, s, X, n, p, bRef, iRef, &itRef);
    EXPECT_EQ(CoxHazard(t.data(), s.data(), X.data(), beta.data(), info.data(), n, p, &it), stRef);
    EXPECT_EQ(it, itRef);
    for (int k = 0; k < p; ++k) {
      EXPECT_NEAR(beta[k], bRef[k], 1e-9 * (1 + std::fabs(bRef[k])));
      EXPECT_NEAR(info[k], iRef[k], 1e-9 * iRef[k]);
    }
  }
}

TEST(CoxHazard, SingularInformation) {
  const double t[] = {3, 1, 4, 1, 5}, none[] = {0, 0, 0, 0, 0}, some[] = {1, 0, 1, 1, 0};
  const double x[] = {0.3, -1, 2, 0.5, 1}, flat[] = {2, 2, 2, 2, 2};
  struct Case {
    const double* status;
    const double* x;
  } cases[] = {{none, x}, {some, flat}};
  for (const Case& c : cases) {
    double beta = -5, info = -5;
    int it = -5;
    EXPECT_EQ(CoxHazard(t, c.status, c.x, &beta, &info, 5, 1, &it), STATLIBS_SINGULAR);
    EXPECT_EQ(beta, 0.0);
    EXPECT_EQ(it, 0);
    EXPECT_NEAR(info, 0.0, 1e-12);
  }
}

TEST(CoxHazard, PassCapReportsTheLastPass) {
  double full, info;
  int itFull;
  ASSERT_EQ(CoxHazard(kTime.data(), kStatus.data(), kX1.data(), &full, &info, 15, 1, &itFull), 0);
  ASSERT_GE(itFull, 3);
  double capped, infoCapped, next;
  int it;
  EXPECT_EQ(lifefit::CoxRegression(kTime.data(), kStatus.data(), kX1.data(), &capped, &infoCapped,
                                   15, 1, &it, 2),
            STATLIBS_ITERATION_LIMIT);
  EXPECT_EQ(it, 2);
  // The third pass of a run capped at 3 starts from the capped beta.
  EXPECT_EQ(lifefit::CoxRegression(kTime.data(), kStatus.data(), kX1.data(), &next, &info, 15, 1,
                                   &it, 3),
            itFull == 3 ? 0 : STATLIBS_ITERATION_LIMIT);
  EXPECT_NE(capped, next);
  EXPECT_NEAR(capped, full, 1e-2);
  EXPECT_GT(infoCapped, 0.0);
}

}  // namespace
