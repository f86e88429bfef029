// Moment tests of normality for one sample: sample skewness G1 and excess
// kurtosis G2 against their exact normal-theory standard errors, D'Agostino's
// D (a weighted sum of the order statistics over n^2 times the standard
// deviation), Geary's ratio of mean absolute deviation to standard deviation,
// and the Jarque-Bera statistic against chi-square with two degrees of
// freedom.
//
// Every test accumulates sum x and sum x^2 in index order and takes its
// variance from those sums by the one-pass formula; sums of powers of the
// deviations follow in a second pass. A variance that comes out exactly zero,
// or NaN, stops the test: it returns 0 and leaves the probability as the
// caller set it (D'Agostino writes 0 there). The probabilities are Phi(z) for
// the four normal approximations (lower tail) and the upper-tail chi-square
// probability for Jarque-Bera.
#include "bellshape.h"
#include "internal.h"

#include <cmath>
#include <limits>

#include "kernel/scratch.h"
#include "kernel/distributions.h"

namespace {

struct FirstPass {
  double mean;
  double sumSquares;  // sum of x^2
};

FirstPass Sums(const double* data, int n) {
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += data[i];
    sumSquares += data[i] * data[i];
  }
  return {sum / n, sumSquares};
}

// Sum of squared deviations by the one-pass formula, sum x^2 - n * mean^2.
double SumSquaredDeviations(const FirstPass& p, int n) {
  return p.sumSquares - n * p.mean * p.mean;
}

bool ZeroOrNaN(double v) { return v == 0.0 || std::isnan(v); }

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL SkewnessTest(const double* data, int n,
                                                       double* probability) {
  const double dn = n;
  const FirstPass p = Sums(data, n);
  const double variance = SumSquaredDeviations(p, n) / (dn - 1.0);
  if (ZeroOrNaN(variance)) return 0.0;

  double s3 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = data[i] - p.mean;
    s3 += d * d * d;
  }
  const double s = std::sqrt(variance);
  const double g1 = dn * s3 / (dn - 1.0) / (dn - 2.0) / variance / s;
  const double se1 =
      std::sqrt(6.0 * dn * (dn - 1.0) / (dn - 2.0) / (dn + 1.0) / (dn + 3.0));
  *probability = kernel::NormalCdf(g1 / se1);
  return g1;
}

extern "C" STATLIBS_API double STATLIBS_CALL KurtosisTest(const double* data, int n,
                                                       double* probability) {
  const double dn = n;
  const FirstPass p = Sums(data, n);
  const double variance = SumSquaredDeviations(p, n) / (dn - 1.0);
  if (ZeroOrNaN(variance)) return 0.0;

  double s2 = 0.0;
  double s4 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = data[i] - p.mean;
    const double q = d * d;
    s2 += q;
    s4 += q * q;
  }
  const double g2 = (dn * s4 * (dn + 1.0) - 3.0 * s2 * s2 * (dn - 1.0)) / (dn - 1.0) /
                    (dn - 2.0) / (dn - 3.0) / variance / variance;
  const double se2 = std::sqrt(24.0 * dn * (dn - 1.0) * (dn - 1.0) / (dn - 3.0) /
                               (dn - 2.0) / (dn + 3.0) / (dn + 5.0));
  *probability = kernel::NormalCdf(g2 / se2);
  return g2;
}

extern "C" STATLIBS_API double STATLIBS_CALL DAgostinoTest(const double* data, int n,
                                                        double* probability) {
  const double dn = n;
  const double c = 0.5 - 0.5 * dn;  // weight of position i is i + c = i - (n - 1)/2
  kernel::Scratch<double> sorted(n);
  if (!sorted.ok()) return std::numeric_limits<double>::quiet_NaN();
  double* y = sorted.get();
  const FirstPass p = Sums(data, n);
  const double m2 = SumSquaredDeviations(p, n) / dn;
  bellshape::SortAscendingCopy(data, n, y);
  double t = 0.0;
  for (int i = 0; i < n; ++i) t += (i + c) * y[i];
  if (ZeroOrNaN(m2)) {
    *probability = 0.0;
    return 0.0;
  }
  const double d = t / dn / dn / std::sqrt(m2);
  // Null mean 0.28209479 = 1/(2 sqrt(pi)); 33.34891839452971 = 1/0.02998598.
  const double z = std::sqrt(dn) * (d - 0.28209479) * 33.34891839452971;
  *probability = kernel::NormalCdf(z);
  return d;
}

extern "C" STATLIBS_API double STATLIBS_CALL GearyTest(const double* data, int n,
                                                    double* probability) {
  const double dn = n;
  const FirstPass p = Sums(data, n);
  const double m2 = SumSquaredDeviations(p, n) / dn;
  if (ZeroOrNaN(m2)) return 0.0;

  double absolute = 0.0;
  for (int i = 0; i < n; ++i) absolute += std::fabs(data[i] - p.mean);
  const double a = absolute / (dn * std::sqrt(m2));
  // Null mean sqrt(2/pi); 4.710365157587198 = 1/0.212297766.
  const double z = std::sqrt(dn) * (a - 0.797884560803) * 4.710365157587198;
  *probability = kernel::NormalCdf(z);
  return a;
}

extern "C" STATLIBS_API double STATLIBS_CALL JarqueBeraTest(const double* data, int n,
                                                         double* probability) {
  const double dn = n;
  const FirstPass p = Sums(data, n);
  const double m2 = SumSquaredDeviations(p, n) / dn;
  if (ZeroOrNaN(m2)) return 0.0;

  double s3 = 0.0;
  double s4 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = data[i] - p.mean;
    s3 += d * d * d;
    s4 += d * d * d * d;
  }
  const double b = s3 / dn / m2 / std::sqrt(m2);
  const double k = s4 / dn / m2 / m2;
  const double jb = dn * ((k - 3.0) * (k - 3.0) * (1.0 / 24.0) + b * b * (1.0 / 6.0));
  *probability = kernel::ChiSquareUpper(2.0, jb);
  return jb;
}
