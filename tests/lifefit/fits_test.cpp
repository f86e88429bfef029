// Closed-form and one-dimensional fits: the frame (widths, frequencies,
// criterion) on the worked sample, Pearson's statistic, Weibull and Gompertz
// estimates against direct numerical maximisation of the censored
// log-likelihood (reference_lifefit.py), including the Gompertz samples
// whose growth lies outside [-1, 0].
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "internal.h"
#include "lifefit.h"

namespace lifefit {
// Derivative in gamma of the Gompertz profile log-likelihood (b at its
// maximum-likelihood value for this gamma), defined in fits_closed.cpp.
double GompertzProfileEquation(const double* times, const double* status, int n, double gamma);
}  // namespace lifefit

namespace {

TEST(ClosedFormFits, WorkedSampleThroughTheFrame) {
  const double t[] = {1, 2, 3}, s[] = {1, 1, 1}, x[] = {1, 2, 3};
  double freq[3], rate, crit;
  ExpFitting(t, s, 3, freq, x, 3, &rate, &crit);
  // Events over total time: 3 / (1 + 2 + 3).
  EXPECT_EQ(rate, 0.5);
  // The factor 1.5 is sample size 3 times width 1 times rate 0.5.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(freq[i], 1.5 * std::exp(-0.5 * x[i]), 1e-15);
  // The criterion is 4 / (n - 2) - 2 L + 2 with n the sample size and L the log density summed
  // over the grid. Here L = -3 log 2 - 3, so 4 + 6 log 2 + 6 + 2 = 12 + 6 log 2.
  EXPECT_NEAR(crit, 12.0 + 6.0 * std::log(2.0), 1e-13);

  double sigma;
  RayleighFitting(t, s, 3, freq, x, 3, &sigma, &crit);
  // The sum of squared times over twice the number of events: 14 / 6.
  EXPECT_NEAR(sigma, std::sqrt(7.0 / 3.0), 1e-15);
  const double s2 = 7.0 / 3.0;
  double L = 0;
  for (int i = 0; i < 3; ++i) {
    const double f = x[i] / s2 * std::exp(-x[i] * x[i] / (2 * s2));
    EXPECT_NEAR(freq[i], 3.0 * f, 1e-14);
    L += std::log(f);
  }
  EXPECT_NEAR(crit, 4.0 / 1.0 - 2.0 * L + 2.0, 1e-12);
}

TEST(ClosedFormFits, WidthsAtTheEndsAndInside) {
  const double t[] = {1, 2, 3, 4}, s[] = {1, 1, 1, 1};
  {
    const double x[] = {1.0, 4.0};  // m = 2: both widths x1 - x0
    double freq[2], rate, crit;
    ExpFitting(t, s, 4, freq, x, 2, &rate, &crit);
    EXPECT_NEAR(freq[0], 4 * 3.0 * std::exp(-0.4) * 0.4, 1e-14);
    EXPECT_NEAR(freq[1], 4 * 3.0 * std::exp(-1.6) * 0.4, 1e-14);
    // The first term follows the sample size, not the grid: 4 / (4 - 2), although x has two
    // points. The rate is 4 / 10 = 0.4, and 0.4 * (1 + 4) gives the 2.0.
    EXPECT_NEAR(crit, 4.0 / 2.0 - 2.0 * (2 * std::log(0.4) - 2.0) + 2.0, 1e-12);
  }
  {
    const double x[] = {1.0, 2.0, 4.0, 8.0};  // widths 1, 1.5, 3, 4
    // An inner point gets half the distance between its neighbours, (4 - 1) / 2 = 1.5 and (8 - 2)
    // / 2 = 3; an end point gets the whole gap beside it.
    const double w[] = {1.0, 1.5, 3.0, 4.0};
    double freq[4], rate, crit;
    ExpFitting(t, s, 4, freq, x, 4, &rate, &crit);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(freq[i], 4 * w[i] * std::exp(-0.4 * x[i]) * 0.4, 1e-14);
  }
}

TEST(ClosedFormFits, ChiSquareStatistic) {
  const double o[] = {10, 20, 5, 7}, e[] = {12, 18, 0, 7};
  EXPECT_NEAR(ChiSquareTest(o, e, 4), 4.0 / 12 + 4.0 / 18, 1e-15);  // e = 0 skipped
  EXPECT_EQ(ChiSquareTest(e, e, 4), 0.0);
  const double neg[] = {-2.0};
  const double one[] = {1.0};
  // (1 + 2)^2 / -2 = -4.5, so the statistic can be negative.
  EXPECT_EQ(ChiSquareTest(one, neg, 1), -4.5);  // a negative expectation is used as it is
}

TEST(ClosedFormFits, WeibullAgreesWithDirectMaximisation) {
  const double t[] = {0.8, 1.3, 1.9, 2.2, 2.9, 3.1, 3.6, 4.4, 5.0, 5.7, 6.1, 7.4};
  const double s[] = {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0};
  const double x[] = {1, 3, 5, 7};
  double freq[4], rate, shape, crit;
  WeibullFitting(t, s, 12, freq, x, 4, &rate, &shape, &crit);
  // A minimiser locates the maximum of a smooth function to about the
  // square root of the rounding error: agreement to 1e-7 is all it shows.
  EXPECT_NEAR(shape, 1.73739198505, 1e-7);
  EXPECT_NEAR(rate, 0.0581445833144, 1e-8);
  // Built from the fitted rate and shape themselves, so their error does not enter and the
  // tolerance can be far tighter. The point x = 3 has width (5 - 1) / 2 = 2.
  EXPECT_NEAR(freq[1], 12 * 2.0 * rate * shape * std::pow(3.0, shape - 1) *
                           std::exp(-rate * std::pow(3.0, shape)),
              1e-12);
}

TEST(ClosedFormFits, WeibullWithoutEventsStopsInTheFirstPass) {
  const double t[] = {1, 2, 3, 4}, s[] = {0, 0, 0, 0}, x[] = {1, 2};
  double freq[2], rate, shape, crit;
  WeibullFitting(t, s, 4, freq, x, 2, &rate, &shape, &crit);
  // The midpoint of 1e-6 and 30, where a halving search over that range looks first.
  EXPECT_EQ(shape, (1e-6 + 30.0) * 0.5);
  EXPECT_EQ(rate, 0.0);
  EXPECT_EQ(freq[0], 0.0);
  // A rate of 0 makes the density 0 at every grid point; its logarithm is minus infinity, which
  // turns the criterion into plus infinity.
  EXPECT_EQ(crit, std::numeric_limits<double>::infinity());
}

// Quantiles (i + 1/2)/n of the Gompertz law, censored as in
// reference_lifefit.py.
void GompertzSample(int n, double b, double g, double scale, int censorEvery, double uTop,
                    std::vector<double>& t, std::vector<double>& s) {
  // Inverse of F(t) = 1 - exp(-(b / g)(exp(g t) - 1)), for g other than 0. With g < 0 F never
  // reaches 1, so u must stay below 1 - exp(b / g): for b = 2, g = -1.5 that is about 0.736, and
  // the case below stops at 0.7.
  auto q = [&](double u) { return std::log(1.0 - (g / b) * std::log(1.0 - u)) / g; };
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) / n;
    if (u > uTop) {
      // Everything beyond uTop is censored at one common time, as at the end of a study.
      t.push_back(q(uTop) * scale);
      s.push_back(0.0);
    } else {
      t.push_back(q(u) * scale);
      // With censorEvery = 5 the subjects 4, 9, 14 and so on are censored.
      s.push_back(i % censorEvery == censorEvery - 1 ? 0.0 : 1.0);
    }
  }
}

TEST(ClosedFormFits, GompertzGrowthOnEitherSideOfTheUnitBracket) {
  struct Case {
    const char* what;
    double b, g, scale;
    int every;
    double uTop, growth, baseline;
  } cases[] = {
      // Direct maximisation, reference_lifefit.py.
      {"increasing hazard", 0.01, 0.5, 1.0, 5, 0.99, 0.482381261358, 0.00909063719343},
      {"decreasing hazard, times x 0.01", 2.0, -1.5, 0.01, 4, 0.7, -174.904476195, 164.098715133},
      {"root inside [-1, 0]", 1.0, -0.5, 1.0, 4, 0.8, -0.594908380516, 0.809935737486},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Multiplying times by scale divides growth and baseline by it: -1.5 and 2 at scale 0.01
    // become -150 and 200. The estimates differ from these because the sample is small and
    // censored, but growth stays far outside [-1, 0].
    std::vector<double> t, s;
    GompertzSample(40, c.b, c.g, c.scale, c.every, c.uTop, t, s);
    // Grid points come from the sample, so they follow its scale; they ascend because the
    // quantiles do.
    const double x[] = {t[5], t[20]};
    double freq[2], growth, baseline, crit;
    GompertzFitting(t.data(), s.data(), 40, freq, x, 2, &growth, &baseline, &crit);
    EXPECT_NEAR(growth, c.growth, 1e-6 * std::fabs(c.growth));
    EXPECT_NEAR(baseline, c.baseline, 1e-6 * c.baseline);
    EXPECT_TRUE(std::isfinite(crit));
  }
}

// Every event at the largest time: the profile score tends to
// S - d t_max = 0 from above as the growth grows, so the profile
// log-likelihood d ln(g d/(E - n)) + g S - d rises like d ln g without end.
// No estimate: NaN growth, baseline, frequencies and criterion.
TEST(ClosedFormFits, GompertzWithEveryEventAtTheLargestTimeHasNoEstimate) {
  struct Case {
    const char* what;
    std::vector<double> t, s;
  } cases[] = {
      {"one event, last", {1, 2, 3, 4, 5}, {0, 0, 0, 0, 1}},
      {"tied events at the end, in any order", {5, 1, 5, 2, 5, 3}, {1, 0, 1, 0, 1, 0}},
      {"a censored tie at the largest time", {1, 2, 6, 6}, {0, 0, 0, 1}},
      {"every observation an event at one time", {2, 2, 2, 2}, {1, 1, 1, 1}},
  };
  const double x[] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.t.size());
    double freq[3] = {0, 0, 0}, growth = 0, baseline = 0, crit = 0;
    GompertzFitting(c.t.data(), c.s.data(), n, freq, x, 3, &growth, &baseline, &crit);
    EXPECT_TRUE(std::isnan(growth) && std::isnan(baseline) && std::isnan(crit));
    EXPECT_TRUE(std::isnan(freq[0]) && std::isnan(freq[2]));
    // The score is positive however large the growth.
    for (double g : {1.0, 10.0, 100.0})
      EXPECT_GT(lifefit::GompertzProfileEquation(c.t.data(), c.s.data(), n, g), 0.0) << g;
  }
  // One event moved below the largest time gives a finite maximum.
  const std::vector<double> t = {1, 2, 3, 4, 5}, s = {0, 0, 0, 1, 1};
  double freq[3], growth, baseline, crit;
  GompertzFitting(t.data(), s.data(), 5, freq, x, 3, &growth, &baseline, &crit);
  EXPECT_TRUE(std::isfinite(growth) && std::isfinite(baseline) && std::isfinite(crit));
}

TEST(ClosedFormFits, GompertzEquationIsFiniteAndContinuousAtZero) {
  std::vector<double> t, s;
  GompertzSample(30, 1.0, -0.5, 1.0, 4, 0.8, t, s);
  const double at0 = lifefit::GompertzProfileEquation(t.data(), s.data(), 30, 0.0);
  double S = 0, d = 0, st = 0, st2 = 0;
  for (int i = 0; i < 30; ++i) {
    S += s[i] * t[i];
    d += s[i];
    st += t[i];
    st2 += t[i] * t[i];
  }
  // The limit of the equation as g goes to 0: expanding exp(g t), the terms in st cancel and -g
  // st2 / 2 over g st remains, multiplied by d.
  EXPECT_NEAR(at0, S - d * st2 / (2 * st), 1e-12 * std::fabs(S));
  // Near 0, exp(g t) - 1 loses most of its digits if computed by plain subtraction, so both signs
  // and several sizes are compared with the value at 0.
  for (double g : {1e-12, -1e-12, 1e-7, -1e-7, 1e-5, -1e-5}) {
    const double v = lifefit::GompertzProfileEquation(t.data(), s.data(), 30, g);
    EXPECT_TRUE(std::isfinite(v)) << g;
    EXPECT_NEAR(v, at0, 1e-3 * std::fabs(at0)) << g;
  }
}

}  // namespace
