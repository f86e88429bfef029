// Tests of normality on the empirical distribution function.
//
// Kolmogorov's D (against a fitted or a given normal law), Smirnov's one-sided
// D+, Anderson-Darling's A^2 and Cramer-von Mises' W^2 work on a sorted,
// standardised copy of the sample; Pearson's chi-square compares grouped
// frequencies with those of a normal law fitted to the groups. Each statistic
// is turned into a probability by a fixed closed-form approximation of its
// null distribution: a shifted gamma law (D with estimated parameters), a
// lognormal law (D+ and W^2), Johnson's SU law (A^2, upper tail), the limiting
// Kolmogorov law (D with given parameters) and chi-square with k - 3 degrees
// of freedom. A fitted standard deviation that is exactly zero, or NaN, stops
// a test: it returns 0 and writes nothing.
//
// The limiting Kolmogorov law K(x) = 1 - 2 sum_{k>=1} (-1)^(k-1) exp(-2k^2x^2)
// is summed over k = -15..15. That sum is exact to rounding once its first
// omitted term, 2 exp(-512 x^2), is below half an ulp of 1 (x > 0.2704), but
// below that it cancels to rubbish (about -0.0078 at x = 0.1). The test of a
// given normal law therefore takes K from the dual (Jacobi theta) series
// sqrt(2 pi)/x sum_{k>=1} exp(-(2k-1)^2 pi^2 / (8 x^2)) for x < 0.3 and from the
// alternating sum above it; at 0.3 both are accurate to a few 1e-16, the first
// omitted term of either being below 1e-19.
#include "bellshape.h"
#include "internal.h"

#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/elementary_blocks.h"
#include "kernel/scratch.h"
#include "kernel/distributions.h"

namespace bellshape {

double KolmogorovCdf(double x) {
  if (!(x > 0.0)) return 0.0;
  double sum = 0.0;
  for (int k = -15; k <= 15; ++k) {
    // The k = 0 term is 1 (written out so that x = +inf gives 1, not 0 * inf).
    const double term = k == 0 ? 1.0 : kernel::Exp(-2.0 * k * k * x * x);
    sum += (k == 2 * (k / 2)) ? term : -term;
  }
  return sum;
}

double KolmogorovCdfSmallArgument(double x) {
  if (!(x > 0.0)) return 0.0;
  const double pi = 3.141592653589793;
  const double logRoot2Pi = 0.9189385332046728;  // ln sqrt(2 pi)
  const double c = pi * pi / (8.0 * x * x);
  const double logScale = logRoot2Pi - kernel::Log(x);
  double sum = 0.0;
  // The ratio of successive terms is at most exp(-pi^2/x^2); five terms are
  // far more than double precision needs for any x below the switch point.
  for (int k = 1; k <= 5; ++k) {
    const double odd = 2.0 * k - 1.0;
    sum += kernel::Exp(logScale - odd * odd * c);
  }
  return sum;
}

double KolmogorovProbability(double x) {
  return x < kKolmogorovSeriesSwitch ? KolmogorovCdfSmallArgument(x) : KolmogorovCdf(x);
}

double ShiftedGammaCdf(double x, double shape, double scale, double location) {
  return kernel::GammaP(shape, (x - location) / scale);
}

double LognormalCdf(double x, double mu, double sigma) {
  return kernel::NormalCdf((kernel::Log(x) - mu) / sigma);
}

double JohnsonSuUpperTail(double x, double gamma, double delta, double xi, double lambda) {
  const double t = (x - xi) / lambda;
  const double asinh = kernel::Log(t + std::sqrt(t * t + 1.0));
  return 1.0 - kernel::NormalCdf(gamma + delta * asinh);
}

}  // namespace bellshape

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies the sample into `copy` in ascending order and finds its mean and
// standard deviation (divisor n - 1), the sums taken over the sorted values.
// Returns false when the standard deviation is zero or NaN. The standard
// scores (x - mean) / s are formed as they are needed, by
// ForEachNormalProbability.
bool SortAndStandardise(const double* data, int n, double* copy, double* mean, double* s) {
  bellshape::SortAscendingCopy(data, n, copy);
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += copy[i];
    sumSquares += copy[i] * copy[i];
  }
  *mean = sum / n;
  *s = std::sqrt((sumSquares - n * *mean * *mean) / (n - 1.0));
  return !(*s == 0.0 || std::isnan(*s));
}

// Calls visit(i, Phi(z[i])) for the standard scores z[i] = (x[i] - mean) / s,
// i = 0, 1, ..., n - 1 in order, the scores and probabilities formed a block
// at a time.
constexpr int kBlock = 256;

// The same, block by block: visitBlock(start, f, count) with f[k] the
// probability of score start + k, count at most kBlock.
template <class VisitBlock>
void ForEachNormalBlock(const double* x, int n, double mean, double s, VisitBlock visitBlock) {
  double z[kBlock], f[kBlock];
  for (int start = 0; start < n; start += kBlock) {
    const int count = n - start < kBlock ? n - start : kBlock;
    for (int k = 0; k < count; ++k) z[k] = (x[start + k] - mean) / s;
    kernel::NormalCdfs(z, count, f);
    visitBlock(start, static_cast<const double*>(f), count);
  }
}

template <class Visit>
void ForEachNormalProbability(const double* x, int n, double mean, double s, Visit visit) {
  ForEachNormalBlock(x, n, mean, s, [&](int start, const double* f, int count) {
    for (int k = 0; k < count; ++k) visit(start + k, f[k]);
  });
}

// Two-sided distance max(D+, D-) between the empirical distribution of the
// standard scores (x - mean) / s of the ascending x and the standard normal
// law.
double KolmogorovDistance(const double* x, int n, double mean, double s) {
  double above = 0.0;  // D+ = max (i+1)/n - F_i
  double below = 0.0;  // D- = max F_i - i/n
  // i / n is the previous step's (i + 1) / n (both exact in i), 0 at i = 0.
  double lower = 0.0;
  ForEachNormalProbability(x, n, mean, s, [&](int i, double f) {
    const double upper = (i + 1.0) / n;
    const double a = upper - f;
    if (a > above) above = a;
    const double b = f - lower;
    if (b > below) below = b;
    lower = upper;
  });
  return above >= below ? above : below;
}

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL KolmogorovTest(const double* data, int n,
                                                         double* probability) {
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return kNaN;
  double mean, s;
  if (!SortAndStandardise(data, n, copy.get(), &mean, &s)) return 0.0;
  const double d = KolmogorovDistance(copy.get(), n, mean, s);
  const double dStar = (6.0 * n * d + 1.0) * (1.0 / 6.0) / std::sqrt(static_cast<double>(n));
  *probability = bellshape::ShiftedGammaCdf(dStar, 4.9014, 0.0691, 0.2951);
  return d;
}

extern "C" STATLIBS_API double STATLIBS_CALL KolmogorovSimpleTest(const double* data,
                                                               double mean, double sd, int n,
                                                               double* probability) {
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return kNaN;
  bellshape::SortAscendingCopy(data, n, copy.get());
  const double d = KolmogorovDistance(copy.get(), n, mean, sd);
  *probability = bellshape::KolmogorovProbability(std::sqrt(static_cast<double>(n)) * d);
  return d;
}

extern "C" STATLIBS_API double STATLIBS_CALL SmirnovTest(const double* data, int n,
                                                      double* probability) {
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return kNaN;
  double mean, s;
  if (!SortAndStandardise(data, n, copy.get(), &mean, &s)) return 0.0;
  double above = 0.0;
  ForEachNormalProbability(copy.get(), n, mean, s, [&](int i, double f) {
    const double a = (i + 1.0) / n - f;
    if (a > above) above = a;
  });
  const double t = 6.0 * n * above + 1.0;
  const double x = t * t * (1.0 / 9.0) / n;
  *probability = bellshape::LognormalCdf(x, 0.1164, 0.5436);
  return above;
}

extern "C" STATLIBS_API double STATLIBS_CALL AndersonDarlingTest(const double* data, int n,
                                                              double* probability) {
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return kNaN;
  double mean, sd;
  if (!SortAndStandardise(data, n, copy.get(), &mean, &sd)) return 0.0;
  double s = 0.0;
  // ln F and ln(1 - F) of a block over lanes (kernel::Logs, the bits of
  // kernel::Log), then summed in order. An order statistic whose normal
  // probability is exactly 0 or 1 would add an infinite logarithm; it is left
  // out (its logarithms are taken of 1/2 and not used).
  ForEachNormalBlock(copy.get(), n, mean, sd, [&](int start, const double* f, int count) {
    double lower[kBlock], upper[kBlock];
    for (int k = 0; k < count; ++k) {
      const bool used = f[k] > 0.0 && f[k] < 1.0;
      lower[k] = used ? f[k] : 0.5;
      upper[k] = used ? 1.0 - f[k] : 0.5;
    }
    kernel::Logs(lower, count, lower);
    kernel::Logs(upper, count, upper);
    double a = s;  // a local accumulator, kept in a register
    for (int k = 0; k < count; ++k) {
      const double w = (2.0 * (start + k) + 1.0) * 0.5 / n;
      if (f[k] > 0.0 && f[k] < 1.0) a += lower[k] * w + upper[k] * (1.0 - w);
    }
    s = a;
  });
  const double a2 = -2.0 * s - n;
  *probability = bellshape::JohnsonSuUpperTail(a2, -2.7057, 1.7154, 0.0925, 0.1043);
  return a2;
}

extern "C" STATLIBS_API double STATLIBS_CALL CramerVonMisesTest(const double* data, int n,
                                                             double* probability) {
  double w2 = 0.08333333333333333 / n;  // 1/(12 n)
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return kNaN;
  double mean, s;
  if (!SortAndStandardise(data, n, copy.get(), &mean, &s)) return 0.0;
  ForEachNormalProbability(copy.get(), n, mean, s, [&](int i, double f) {
    const double t = f - (2.0 * i + 1.0) * 0.5 / n;
    w2 += t * t;
  });
  *probability = bellshape::LognormalCdf(w2, -2.9794, 0.533);
  return w2;
}

extern "C" STATLIBS_API double STATLIBS_CALL ChiSquareFisherTest(const double* frequencies,
                                                              double* expected,
                                                              const double* values, int k,
                                                              double* probability) {
  double total = 0.0;
  for (int j = 0; j < k; ++j) total += frequencies[j];
  double s1 = 0.0;
  double s2 = 0.0;
  for (int j = 0; j < k; ++j) {
    s1 += frequencies[j] * values[j];
    s2 += frequencies[j] * values[j] * values[j];
  }
  const double sigma = std::sqrt((s2 - s1 * s1 / total) / total);
  // A single class has no spread; it is treated as such even when rounding
  // leaves sigma non-zero, since its class width would need a neighbour.
  if (sigma == 0.0 || std::isnan(sigma) || k < 2) return 0.0;
  const double mean = s1 / total;

  double x = 0.0;
  for (int j = 0; j < k; ++j) {
    const double z = (values[j] - mean) / sigma;
    double width;
    if (j == 0) {
      width = values[1] - values[0];
    } else if (j == k - 1) {
      width = values[k - 1] - values[k - 2];
    } else {
      width = (values[j + 1] - values[j - 1]) * 0.5;
    }
    // N h phi(z) / sigma, 0.398942280401 = 1/sqrt(2 pi).
    const double e = width * total * 0.398942280401 / sigma / kernel::Exp(z * z * 0.5);
    expected[j] = e;
    x += (frequencies[j] / e - 1.0) * (frequencies[j] - e);
  }
  *probability = kernel::ChiSquareUpper(k - 3.0, x);
  return x;
}
