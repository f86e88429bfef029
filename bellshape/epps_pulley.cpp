// Epps-Pulley test of univariate normality: a weighted L2 distance between
// the empirical characteristic function of the standardised sample and the
// normal one, in closed form
//   T_EP = 1 + n/sqrt 3 + (2/n) sum_{k<j} exp(-(x_j - x_k)^2 / (2 s^2))
//          - sqrt 2 sum_k exp(-(x_k - xbar)^2 / (4 s^2)),
// s^2 the sample variance (divisor n - 1). For 4 <= n <= 9 the upper-tail
// probability is the power law c_n / T_EP^e_n, kept within [0.0001, 0.9999];
// for other n the modified statistic T* = (T_EP - 0.365/n + 1.34/n^2)(1 + 1.3/n)
// is normalised by z = 1.23062 ln((T* + 0.020682)/(2.245958 - T*)) + 3.55295
// and Phi(z), a lower-tail probability, is written (Phi(T*) itself from
// T* >= 2.245958 on). Where T* + 0.020682 <= 0, closer to normal than the
// transform reaches, z tends to -infinity and the probability is 0.
//
// The data are used in the caller's order, pairs visited once each (j outer,
// k < j inner); nothing is allocated. A zero, NaN or infinite variance
// returns 0.0 and leaves the probability alone. Where the variance is finite
// but a squared difference could overflow (a value of magnitude 2^510 or
// more), the exponents are formed on the sample, its mean and its variance
// divided by a power of two near the largest magnitude: exact scalings, which
// leave every ratio d^2 / s^2 as it is.
#include <cmath>

#include "bellshape.h"
#include "kernel/distributions.h"
#include "kernel/elementary.h"

namespace {

// Power-law constants c_n and e_n for n = 4 ... 9.
constexpr double kPowerScale[6] = {4.220828e-06,   0.000636023436, 0.000907082768,
                                   0.001049523019, 0.001196973326, 0.001264701758};
constexpr double kPowerExponent[6] = {7.369420999768, 3.690587754895, 3.560934199857,
                                      3.503440054279, 3.450785535968, 3.437060244217};

constexpr double kTransformUpper = 2.245958;
constexpr double kTransformShift = 0.020682;

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL EppsPulleyTest(const double* data, int n,
                                                         double* probability) {
  double t = 1.0 + n / std::sqrt(3.0);

  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += data[i];
    sumSquares += data[i] * data[i];
  }
  const double mean = sum / n;
  const double variance = (sumSquares - n * mean * mean) / (n - 1.0);
  // An infinite variance (the squares of values beyond about 1.34e154
  // overflow) leaves no scale to standardise by, like a zero one.
  if (variance == 0.0 || !std::isfinite(variance)) return 0.0;

  // Below 2^510 in magnitude every difference stays below 2^512 and its
  // square finite: no scaling (exponent 0) then.
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(data[i]));
  int exponent = 0;
  if (largest >= 0x1p510) std::frexp(largest, &exponent);
  const double f = std::ldexp(1.0, -exponent);
  const double scaledMean = mean * f;
  const double scaledVariance = variance * f * f;

  double s1 = 0.0;
  for (int j = 1; j < n; ++j) {
    for (int k = 0; k < j; ++k) {
      const double d = data[k] * f - data[j] * f;
      s1 += kernel::Exp(-(d * d) * 0.5 / scaledVariance);
    }
  }
  t = t + (s1 / n) * 2.0;

  double s2 = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = data[k] * f - scaledMean;
    s2 += kernel::Exp(-(d * d) * 0.25 / scaledVariance);
  }
  const double statistic = t - std::sqrt(2.0) * s2;

  if (n >= 4 && n <= 9) {
    double p = kPowerScale[n - 4] / kernel::PowerOf(statistic, kPowerExponent[n - 4]);
    if (p < 0.0001) p = 0.0001;
    if (p > 0.9999) p = 0.9999;
    *probability = p;
    return statistic;
  }

  const double modified = (statistic - 0.365 / n + 1.34 / n / n) * (1.0 + 1.3 / n);
  if (modified >= kTransformUpper) {
    *probability = kernel::NormalCdf(modified);
  } else if (modified + kTransformShift <= 0.0) {
    *probability = 0.0;
  } else {
    const double z =
        kernel::Log((modified + kTransformShift) / (kTransformUpper - modified)) * 1.23062 + 3.55295;
    *probability = kernel::NormalCdf(z);
  }
  return statistic;
}
