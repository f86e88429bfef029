// Proportional-hazards regression: coefficients and information against R's
// coxph (reference_coxph.R, Breslow ties), the risk-set accumulation against
// the direct formula summed over every pair of subjects, the statuses for a
// singular information matrix, the cap on Newton passes, and the fit on data
// copied into time order against the fit through a sorted index, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "internal.h"
#include "lifefit.h"
#include "oracles/cox.h"
#include "same_bits.h"

namespace {

// Ties matter in this sample: two events share time 12 and two share 21, where the Breslow rule
// decides the result, while at 8 an event ties with a censored subject who still counts as at
// risk.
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
  // Covariates are stored by column, subject j of covariate k at j + k * n, so appending kX2 makes
  // it covariate 1 and beta[1] its coefficient.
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
    const int stRef = oracle::DirectCox(t, s, X, n, p, bRef, iRef, &itRef);
    EXPECT_EQ(CoxHazard(t.data(), s.data(), X.data(), beta.data(), info.data(), n, p, &it), stRef);
    EXPECT_EQ(it, itRef);
    for (int k = 0; k < p; ++k) {
      EXPECT_NEAR(beta[k], bRef[k], 1e-9 * (1 + std::fabs(bRef[k])));
      EXPECT_NEAR(info[k], iRef[k], 1e-9 * iRef[k]);
    }
  }
}

// The subjects copied once into time order (a stable radix sort on -t), or
// read where they are when their times are given in order, give the bits of
// the fit that visits them through an index sorted by time with ties by
// observation index: many ties, times given in increasing, decreasing and
// random order, -0 beside +0, infinite and NaN times, NaN and huge
// covariates, statuses other than 0 and 1, and the smallest sizes. The
// weights are formed by blocks of subjects: sizes across a block, runs of
// tied times longer than one and crossing block ends, going up or down the
// subjects. The copy's blocks hold whole columns: blocks of two, three
// and five columns, so that the covariates of one subject lie in several
// blocks and the sort's workspace in a block of its own or in the first.
TEST(CoxHazard, TimeOrderedCopiesKeepTheBitsOfTheIndexedFit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 gen(23);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int kBlock = lifefit::kCoxWeightBlock;
  struct Case {
    std::string name;
    int n, p;
    std::vector<double> t, s, X;
    long long blockBytes;
  };
  // days distinct times, in the given order (1 increasing, -1 decreasing, 0
  // random).
  auto make = [&](const std::string& name, int n, int p, int order, int days = 40) {
    Case c{name, n, p, std::vector<double>(n), std::vector<double>(n), std::vector<double>(n * p),
           lifefit::kCoxBlockBytes};
    std::uniform_int_distribution<int> when(1, days);
    for (int i = 0; i < n; ++i) {
      c.t[i] = when(gen) * 0.25;
      c.s[i] = u(gen) < 0.7;
      for (int k = 0; k < p; ++k) c.X[i + k * n] = z(gen) + (k == 0 ? 0.05 * c.t[i] : 0.0);
    }
    if (order > 0) std::sort(c.t.begin(), c.t.end());
    if (order < 0) std::sort(c.t.rbegin(), c.t.rend());
    return c;
  };
  std::vector<Case> cases = {make("random order", 3000, 5, 0), make("increasing", 700, 3, 1),
                             make("decreasing", 700, 3, -1), make("one subject", 1, 1, 0),
                             make("two subjects", 2, 1, 0), make("no covariates", 9, 0, 0),
                             make("257 subjects", 257, 2, 0),
                             make("a weight block, distinct, increasing", kBlock, 2, 1, 1 << 30),
                             make("2 weight blocks and 1, distinct, increasing", 2 * kBlock + 1,
                                  2, 1, 1 << 30),
                             make("2 weight blocks and 1, distinct, decreasing", 2 * kBlock + 1,
                                  2, -1, 1 << 30),
                             make("runs longer than a block, increasing", 3 * kBlock, 2, 1, 2),
                             make("runs longer than a block, decreasing", 3 * kBlock, 2, -1, 2),
                             make("runs longer than a block, random order", 3 * kBlock, 2, 0, 2),
                             make("runs across blocks, increasing", 3 * kBlock, 2, 1, 40),
                             make("one time for all, increasing", kBlock + 5, 2, 1, 1),
                             make("one time for all, random order", kBlock + 5, 2, 0, 1)};
  for (long long columns : {2, 3, 5}) {
    for (int p : {0, 2, 5}) {
      Case c = make("blocks of " + std::to_string(columns) + " columns, p = " + std::to_string(p),
                    300, p, 0);
      c.blockBytes = 8 * 300 * columns;
      cases.push_back(c);
    }
  }
  {
    Case c = make("signed zeros and infinite times", 300, 2, 0);
    for (int i = 0; i < 300; i += 7) c.t[i] = i % 2 ? -0.0 : 0.0;
    for (int i = 3; i < 300; i += 11) c.t[i] = i % 2 ? inf : -inf;
    cases.push_back(c);
  }
  {
    Case c = make("a NaN time", 200, 2, 0);
    c.t[17] = nan;
    cases.push_back(c);
  }
  {
    Case c = make("one subject of NaN time", 1, 1, 0);
    c.t[0] = nan;
    cases.push_back(c);
  }
  {
    Case c = make("increasing but for a NaN", 300, 2, 1);
    c.t[299] = nan;
    cases.push_back(c);
  }
  {
    Case c = make("a NaN covariate", 200, 2, 0);
    c.X[250] = nan;
    cases.push_back(c);
  }
  {
    Case c = make("covariates of 1e150", 200, 2, 0);
    for (double& x : c.X) x *= 1e150;
    cases.push_back(c);
  }
  {
    Case c = make("statuses other than 0 and 1", 400, 2, 0);
    for (int i = 0; i < 400; i += 3) c.s[i] = 0.5 * (i % 5);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::CoxFit want = oracle::CoxThroughIndex(c.t, c.s, c.X, c.n, c.p, 25);
    std::vector<double> beta(c.p + 1, -7.0), info(c.p + 1, -7.0);
    int iterations = -1;
    const int status = lifefit::CoxRegression(c.t.data(), c.s.data(), c.X.data(), beta.data(),
                                              info.data(), c.n, c.p, &iterations, 25,
                                              c.blockBytes);
    EXPECT_EQ(status, want.status);
    EXPECT_EQ(iterations, want.iterations);
    EXPECT_TRUE(testsupport::BitIdentical(beta.data(), want.beta.data(), c.p));
    EXPECT_TRUE(testsupport::BitIdentical(info.data(), want.info.data(), c.p));
  }
}

TEST(CoxHazard, SingularInformation) {
  const double t[] = {3, 1, 4, 1, 5}, none[] = {0, 0, 0, 0, 0}, some[] = {1, 0, 1, 1, 0};
  const double x[] = {0.3, -1, 2, 0.5, 1}, flat[] = {2, 2, 2, 2, 2};
  struct Case {
    const double* status;
    const double* x;
  } cases[] = {{none, x}, {some, flat}};
  // Both cases make the information zero: without events no term is added, and with equal
  // covariates every deviation from the risk-set mean vanishes.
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
  // With fewer than three passes in the full run, the cap of 2 below would not cut anything short.
  ASSERT_GE(itFull, 3);
  double capped, infoCapped, next;
  int it;
  EXPECT_EQ(lifefit::CoxRegression(kTime.data(), kStatus.data(), kX1.data(), &capped, &infoCapped,
                                   15, 1, &it, 2),
            STATLIBS_ITERATION_LIMIT);
  // A capped run still delivers the beta and information of its last pass, which the comparisons
  // below use.
  EXPECT_EQ(it, 2);
  // The third pass of a run capped at 3 starts from the capped beta.
  EXPECT_EQ(lifefit::CoxRegression(kTime.data(), kStatus.data(), kX1.data(), &next, &info, 15, 1,
                                   &it, 3),
            itFull == 3 ? 0 : STATLIBS_ITERATION_LIMIT);
  // One more pass must move beta; equal values would mean that the cap had not stopped the run
  // early.
  EXPECT_NE(capped, next);
  EXPECT_NEAR(capped, full, 1e-2);
  EXPECT_GT(infoCapped, 0.0);
}

}  // namespace
