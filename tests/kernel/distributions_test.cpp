// Special functions and distributions against closed forms, identities and
// published values. Published quantiles are R's qnorm, qchisq and qt; each is
// checked independently by tests/kernel/reference_distributions.py. Tolerances
// follow the approximations: ln Gamma carries about 1e-10 absolute error,
// which reaches every probability through its prefactor; the normal quantile
// bisects to a bracket of 1e-6.
#include "kernel/distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace kernel;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.14159265358979323846;

TEST(LogGamma, FactorialsAndHalfIntegers) {
  struct Case { double x, lnGamma; } const cases[] = {
      {0.5, 0.57236494292470008},  // ln sqrt(pi)
      {1.0, 0.0},          {2.0, 0.0},
      {3.0, 0.69314718055994531},   // ln 2
      {4.5, 2.4537365708424423},    // ln(3.5 * 2.5 * 1.5 * 0.5 * sqrt(pi))
      {10.0, 12.801827480081469},   // ln 362880
      {100.0, 359.13420536957540},  // ln 99!
  };
  for (const Case& c : cases) EXPECT_NEAR(LogGamma(c.x), c.lnGamma, 3e-10) << "x = " << c.x;
  // The series is not exact at integers: ln Gamma(1) comes out near -4.2e-11.
  EXPECT_NEAR(LogGamma(1.0), -4.2e-11, 0.1e-11);
}

TEST(GammaP, ClosedFormsOnBothSidesOfTheSwitch) {
  // P(1, x) = 1 - e^-x, P(2, x) = 1 - (1 + x) e^-x, P(1/2, x) = erf(sqrt x).
  // The continued fraction takes over for x > a + 1; x = a + 1 is series.
  for (double x : {1e-6, 0.5, 1.9, 2.0, 2.1, 5.0, 30.0}) {
    EXPECT_NEAR(GammaP(1.0, x), 1.0 - std::exp(-x), 1e-10) << "x = " << x;
  }
  for (double x : {1.0, 3.0, 3.1, 10.0}) {
    EXPECT_NEAR(GammaP(2.0, x), 1.0 - (1.0 + x) * std::exp(-x), 1e-10) << "x = " << x;
  }
  for (double x : {0.1, 1.5, 1.6, 8.0}) {
    EXPECT_NEAR(GammaP(0.5, x), std::erf(std::sqrt(x)), 1e-10) << "x = " << x;
  }
}

TEST(GammaP, CutOffsAndGuards) {
  EXPECT_EQ(GammaP(3.0, 0.0), 0.0);
  EXPECT_EQ(GammaP(3.0, 1e-13), 0.0);  // below 1e-12 the series result is 0
  EXPECT_GT(GammaP(0.1, 1e-11), 0.0);
  EXPECT_EQ(GammaP(3.0, -2.0), 0.0);
  EXPECT_EQ(GammaP(0.5, 800.0), 1.0);  // |a ln x - x - ln Gamma(a)| >= 500
}

TEST(GammaPCoarse, LooserToleranceAndCaps) {
  for (double x : {0.5, 2.0, 5.0, 30.0}) {
    EXPECT_NEAR(GammaPCoarse(1.0, x), 1.0 - std::exp(-x), 5e-6) << "x = " << x;
  }
  EXPECT_EQ(GammaPCoarse(1.0, 5e-7), 0.0);  // below 1e-6
  EXPECT_GT(GammaP(1.0, 5e-7), 0.0);
  // At a = x = 1e4 the series needs far more than 100 terms; the coarse one
  // stops after 100 (value of the cut series from reference_distributions.py).
  EXPECT_NEAR(GammaPCoarse(1e4, 1e4), 0.343878383976871, 1e-8);
  EXPECT_NEAR(GammaP(1e4, 1e4), 0.501329808342501, 1e-8);
}

TEST(NormalCdf, ValuesAndSymmetry) {
  EXPECT_EQ(NormalCdf(0.0), 0.5);
  EXPECT_NEAR(NormalCdf(1.959963984540054), 0.975, 2e-12);  // qnorm(0.975)
  for (double z : {-6.0, -3.0, -1.0, 0.3, 1.0, 2.5, 6.0}) {
    EXPECT_NEAR(NormalCdf(z), 0.5 * std::erfc(-z / std::sqrt(2.0)), 2e-11) << "z = " << z;
    EXPECT_NEAR(NormalCdf(-z), 1.0 - NormalCdf(z), 1e-15) << "z = " << z;
  }
}

TEST(NormalQuantile, PublishedQuantiles) {
  EXPECT_EQ(NormalQuantile(0.5), 0.0);  // the first midpoint is the root
  struct Case { double p, z; } const cases[] = {
      {0.975, 1.959963984540054}, {0.025, -1.959963984540054},
      {0.95, 1.6448536269514722}, {0.995, 2.5758293035489004},
  };
  for (const Case& c : cases) EXPECT_NEAR(NormalQuantile(c.p), c.z, 1e-6) << "p = " << c.p;
}

TEST(ChiSquareUpper, ExponentialCasePublishedQuantilesAndZero) {
  for (double x : {0.5, 3.0, 4.0, 4.5, 10.0, 40.0}) {
    EXPECT_NEAR(ChiSquareUpper(2.0, x), std::exp(-0.5 * x), 1e-10) << "x = " << x;
  }
  struct Case { double df, x, upper; } const cases[] = {
      {1.0, 3.841458820694124, 0.05},    // qchisq(0.95, 1)
      {10.0, 18.307038053275146, 0.05},  // qchisq(0.95, 10)
      {3.0, 11.344866730144373, 0.01},   // qchisq(0.99, 3)
  };
  for (const Case& c : cases) EXPECT_NEAR(ChiSquareUpper(c.df, c.x), c.upper, 1e-9) << c.df;
  EXPECT_EQ(ChiSquareUpper(4.0, 0.0), 1.0);
  EXPECT_EQ(ChiSquareUpper(4.0, -3.0), 1.0);
}

TEST(PowerOf, Guards) {
  EXPECT_EQ(PowerOf(0.0, 0.0), 1.0);
  EXPECT_EQ(PowerOf(-2.0, 0.0), 1.0);
  EXPECT_EQ(PowerOf(0.0, 3.0), 0.0);
  EXPECT_EQ(PowerOf(0.0, -2.0), 0.0);
  EXPECT_NEAR(PowerOf(2.0, 10.0), 1024.0, 1024.0 * 1e-14);
  EXPECT_NEAR(PowerOf(9.0, 0.5), 3.0, 1e-14);
  EXPECT_TRUE(std::isnan(PowerOf(-2.0, 3.0)));
}

TEST(BetaFunction, ClosedForms) {
  EXPECT_NEAR(BetaFunction(2.0, 3.0), 1.0 / 12.0, 1e-10);
  EXPECT_NEAR(BetaFunction(0.5, 0.5), kPi, 1e-9);
}

TEST(BetaI, EndsAndClosedForms) {
  for (double x : {0.0, -0.5}) EXPECT_EQ(BetaI(2.0, 3.0, x), 0.0);
  for (double x : {1.0, 1.5}) EXPECT_EQ(BetaI(2.0, 3.0, x), 1.0);
  for (double x : {0.1, 0.5, 0.9}) EXPECT_NEAR(BetaI(1.0, 1.0, x), x, 1e-10);
  // Binomial sums: I_x(2, 3) = sum_{j=2..4} C(4, j) x^j (1 - x)^(4 - j); the
  // switch point (a + 1)/(a + b + 1) is 0.5.
  EXPECT_NEAR(BetaI(2.0, 3.0, 0.4), 0.5248, 1e-9);
  EXPECT_NEAR(BetaI(2.0, 3.0, 0.7), 0.9163, 1e-9);
  // Arcsine law: I_x(1/2, 1/2) = (2/pi) asin(sqrt x).
  for (double x : {0.25, 0.81}) {
    EXPECT_NEAR(BetaI(0.5, 0.5, x), 2.0 / kPi * std::asin(std::sqrt(x)), 1e-9) << x;
  }
  // B(100, 100) ~ 1e-60 takes the prefactor from Stirling's form without its
  // 1/(12a) corrections, so I_0.5(100, 100) = 1/2 exactly comes out scaled by
  // exp(1/1200 + 1/1200 - 1/2400).
  EXPECT_NEAR(BetaI(100.0, 100.0, 0.5), 0.5 * std::exp(1.0 / 1200 + 1.0 / 1200 - 1.0 / 2400), 1e-8);
}

TEST(StudentTCdf, ClosedFormsAndPublishedQuantiles) {
  for (double df : {1.0, 2.5, 30.0}) EXPECT_EQ(StudentTCdf(df, 0.0), 0.5);
  EXPECT_NEAR(StudentTCdf(1.0, 1.0), 0.75, 1e-10);  // Cauchy
  for (double t : {-3.0, 0.5, 10.0}) {
    EXPECT_NEAR(StudentTCdf(1.0, t), 0.5 + std::atan(t) / kPi, 1e-9) << "t = " << t;
    EXPECT_NEAR(StudentTCdf(2.0, t), 0.5 + t / (2.0 * std::sqrt(2.0 + t * t)), 1e-9) << t;
  }
  EXPECT_NEAR(StudentTCdf(10.0, 2.228138851986274), 0.975, 1e-9);  // qt(0.975, 10)
  EXPECT_NEAR(StudentTCdf(30.0, 2.749995653567), 0.995, 1e-9);     // qt(0.995, 30)
  EXPECT_NEAR(StudentTCdf(30.0, -2.749995653567), 0.005, 1e-9);
  // Real degrees of freedom: quadrature of the density (reference_distributions.py).
  EXPECT_NEAR(StudentTCdf(2.5, 1.0), 0.7979694863608611, 1e-9);
  // The t law tends to the normal one; at 1e6 degrees of freedom they differ
  // by about phi(z)(z^3 + z)/(4 df) = 1.4e-7 at z = 1.96.
  EXPECT_NEAR(StudentTCdf(1e6, 1.96), NormalCdf(1.96), 2e-7);
}

// Zero, negative, infinite and not-a-number arguments must not hang any
// routine. A zero shape starts the incomplete-gamma series on the infinite
// term 1/0, which ends the series; the infinite sum then meets the prefactor
// guard (ln Gamma(0) is infinite), so P = 0 on the series side and 1 on the
// continued-fraction side.
TEST(SpecialFunctions, ReturnForDegenerateArguments) {
  EXPECT_EQ(GammaP(0.0, 0.5), 0.0);
  EXPECT_EQ(GammaP(0.0, 3.0), 1.0);
  EXPECT_EQ(GammaPCoarse(0.0, 0.5), 0.0);
  EXPECT_EQ(GammaPCoarse(0.0, 3.0), 1.0);
  EXPECT_EQ(ChiSquareUpper(0.0, 1.0), 1.0);
  EXPECT_EQ(ChiSquareUpper(0.0, 5.0), 0.0);
  // For a < 0 and x < 1 the continued-fraction side would need ever more
  // steps as x falls towards 0 (endless at x = 0 with a < -1); there is no
  // probability to compute, and the result is NaN.
  EXPECT_TRUE(std::isnan(GammaP(-1.0, 1e-20)));
  EXPECT_TRUE(std::isnan(GammaP(-2.5, 0.0)));  // A1 stays 0: the fraction never ends
  EXPECT_TRUE(std::isnan(ChiSquareUpper(-2.5, 1e-20)));

  const std::function<double(double, double)> routines[] = {
      [](double a, double b) { return LogGamma(a) + NormalCdf(b) + NormalQuantile(a); },
      [](double a, double b) { return GammaP(a, b); },
      [](double a, double b) { return GammaPCoarse(a, b); },
      [](double a, double b) { return ChiSquareUpper(a, b); },
      [](double a, double b) { return PowerOf(a, b) + BetaFunction(a, b); },
      [](double a, double b) { return BetaI(a, b, 0.3) + BetaI(2.0, a, b) + BetaI(a, 0.5, b); },
      [](double a, double b) { return StudentTCdf(a, b); },
  };
  const double values[] = {0.0, -0.0, -1.0, -2.5, 1e-20, 0.5, 3.0, 1e300, kInf, -kInf, kNaN};
  for (const auto& routine : routines) {
    for (double a : values) {
      for (double b : values) {
        volatile double result = routine(a, b);
        (void)result;
      }
    }
  }
}

}  // namespace
