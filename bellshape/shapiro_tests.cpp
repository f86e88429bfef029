// Correlation tests of normality on the ordered sample.
//
// Shapiro-Wilk W (3 <= n <= 50): the squared weighted spread of the order
// statistics, b^2, over the sum of squared deviations, with the tabulated
// four-decimal coefficients of Shapiro and Wilk; its lower-tail probability
// comes from their Johnson S_B transform z = delta ln((W - eps)/(1 - W)) - g.
// The transform is defined on eps < W < 1; outside it is taken to its limits:
// probability 0 at or below eps (samples tied but for one value reach it) and
// 1 at or above 1 (the n = 4 coefficients allow W slightly above 1).
//
// Shapiro-Francia W' (n >= 2): the squared correlation between the ordered
// sample and Blom's normal scores, normalised by a Box-Cox transform
// of 1 - W' whose exponent, mean and scale are polynomials in ln n; the
// probability is the lower tail of that transform, so values near 1 speak
// against normality. 1 - W' is taken as 0 where rounding makes W' exceed 1,
// and a transform of -infinity (1 - W' = 0 with a negative exponent) has
// probability 0.
//
// Both sort a private copy of the sample; the caller's array is only read.
// Zero spread returns 0.0 with the probability left alone; a scratch array
// that cannot be allocated returns NaN with nothing written.
#include <cmath>
#include <limits>

#include "bellshape.h"
#include "internal.h"
#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "kernel/distributions.h"
#include "shapiro_tables.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool ZeroOrNaN(double v) { return v == 0.0 || std::isnan(v); }

// Lower-tail probability of W from the S_B transform of the table row n,
// taken to its limits outside eps < W < 1.
double ShapiroWilkProbability(double w, int n) {
  const int row = n - bellshape::kShapiroWilkMinN;
  const double g = bellshape::kShapiroWilkG[row];
  const double delta = bellshape::kShapiroWilkDelta[row];
  const double epsilon = bellshape::kShapiroWilkEpsilon[row];
  if (w <= epsilon) return 0.0;
  if (w >= 1.0) return 1.0;
  const double z = delta * kernel::Log((w - epsilon) / (1.0 - w)) - g;
  return kernel::NormalCdf(z);
}

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL ShapiroWilkTest(const double* data, int n,
                                                          double* probability) {
  if (n < bellshape::kShapiroWilkMinN || n > bellshape::kShapiroWilkMaxN) return kNaN;

  double w;
  {
    kernel::Scratch<double> y(n);
    if (!y.ok()) return kNaN;
    bellshape::SortAscendingCopy(data, n, y.get());

    double sum = 0.0;
    double sumSquares = 0.0;
    for (int i = 0; i < n; ++i) {
      sum += y[i];
      sumSquares += y[i] * y[i];
    }
    const double ss = sumSquares - sum * sum / n;
    if (ZeroOrNaN(ss)) return 0.0;

    const double* a =
        bellshape::kShapiroWilkCoefficients + bellshape::ShapiroWilkRowOffset(n);
    double b = 0.0;
    for (int i = 0; i < n / 2; ++i) b += (y[n - 1 - i] - y[i]) * a[i];
    w = b * b / ss;
  }

  *probability = ShapiroWilkProbability(w, n);
  return w;
}

extern "C" STATLIBS_API double STATLIBS_CALL ShapiroFranciaTest(const double* data, int n,
                                                             double* probability) {
  double w;
  {
    kernel::Scratch<double> c(n);
    if (!c.ok()) return kNaN;
    kernel::Scratch<double> y(n);
    if (!y.ok()) return kNaN;

    // Blom scores m_i = Phi^-1((i + 5/8) / (n + 1/4)) for 0-based i, scaled to
    // unit length.
    for (int i = 0; i < n; ++i) c[i] = (i + 0.625) / (n + 0.25);
    kernel::NormalQuantiles(c.get(), n, c.get());
    double sumScores = 0.0;
    for (int i = 0; i < n; ++i) sumScores += c[i] * c[i];
    const double length = std::sqrt(sumScores);
    for (int i = 0; i < n; ++i) c[i] = c[i] / length;

    bellshape::SortAscendingCopy(data, n, y.get());
    const double mean = kernel::VectorSum(data, n) / n;

    double sc = 0.0;
    double ss = 0.0;
    for (int i = 0; i < n; ++i) {
      sc += c[i] * y[i];
      const double d = y[i] - mean;
      ss += d * d;
    }
    if (ZeroOrNaN(ss)) return 0.0;
    w = (sc / ss) * sc;
  }

  const double u = kernel::Log(static_cast<double>(n)) - 5.0;
  const double lambda = 0.0197196 * u - 0.048157 - 0.0119065 * u * u * u;
  const double mu = -kernel::Exp(1.693067 + 0.144167 * u - 0.0184928 * u * u +
                              0.031074485 * u * u * u + 0.0055717663 * u * u * u * u);
  const double sigma = kernel::Exp(-0.510725 - 0.1160364 * u - 0.0067021 * u * u +
                                0.054465944 * u * u * u + 0.0087397329 * u * u * u * u);

  // A perfect fit (always with n = 2) gives W' = 1 up to rounding, possibly
  // just above it; 1 - W' is then taken as 0. With lambda < 0 (n >= 22) the
  // transform of 0 is -infinity, whose probability is the limit 0.
  double gap = 1.0 - w;
  if (gap < 0.0) gap = 0.0;
  const double boxCox = (kernel::Exp(lambda * kernel::Log(gap)) - 1.0) / lambda;
  const double z = (boxCox - mu) / sigma;
  *probability = std::isinf(z) ? (z > 0.0 ? 1.0 : 0.0) : kernel::NormalCdf(z);
  return w;
}
