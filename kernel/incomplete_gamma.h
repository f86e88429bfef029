// The per-element formulas of the regularised incomplete gamma function
// P(a, x), shared by GammaP, GammaPCoarse and the lanes of NormalCdfs (a
// double or a vector of lanes for T): the logarithm of the prefactor
// x^a e^-x / Gamma(a), the next term of the power series (as GammaP and as
// GammaPCoarse form it), a step of the
// continued fraction of the upper tail, and P from either sum.
#pragma once

#include <cmath>

#include "kernel/elementary.h"
#include "kernel/lane_vectors.h"

namespace kernel {
namespace gamma {

// ln(x^a e^-x / Gamma(a)) = a ln x - x - ln Gamma(a).
template <class T>
KERNEL_INLINE T LogPrefactor(double a, const T& logX, const T& x, double logGammaA) {
  return a * logX - x - logGammaA;
}

// Term k of sum_k x^k / (a (a+1) ... (a+k)) from term k - 1, d = a + k.
template <class T>
KERNEL_INLINE T NextSeriesTerm(const T& x, double d, const T& term) {
  return (x / d) * term;
}
// The same term as the coarse routine forms it.
template <class T>
KERNEL_INLINE T NextCoarseSeriesTerm(const T& x, double d, const T& term) {
  return (term * x) / d;
}

// The coarse routine's tolerance (of the last series term, and of the
// fraction's relative change) and its cap on the number of terms.
constexpr double kCoarseTolerance = 1e-6;
constexpr int kCoarseSteps = 100;

// Step n of the two-term recurrence of the continued fraction of Q(a, x),
// u = n - a, with running normalisation by f = 1/A1.
template <class T>
KERNEL_INLINE void FractionStep(const T& x, double n, double u, T& a0, T& b0, T& a1, T& b1,
                                const T& f) {
  a0 = (a1 + u * a0) * f;
  b0 = (b1 + u * b0) * f;
  a1 = x * a0 + n * a1 * f;
  b1 = x * b0 + n * b1 * f;
}

// P(a, x) from the log prefactor t and the series sum, or from t and the
// fraction's value (a prefactor beyond e^+-500 settles P at 0 or 1).
// The ...GivenExp forms take expT = e^t from the caller (a block of them
// over lanes), used only where |t| < 500.
KERNEL_INLINE double LowerFromSeriesGivenExp(double t, double expT, double sum) {
  return std::fabs(t) >= 500.0 ? 0.0 : expT * sum;
}
KERNEL_INLINE double UpperFromFractionGivenExp(double t, double expT, double g) {
  return std::fabs(t) >= 500.0 ? 1.0 : 1.0 - expT * g;
}
KERNEL_INLINE double LowerFromSeries(double t, double sum) {
  return LowerFromSeriesGivenExp(t, std::fabs(t) >= 500.0 ? 0.0 : kernel::Exp(t), sum);
}
KERNEL_INLINE double UpperFromFraction(double t, double g) {
  return UpperFromFractionGivenExp(t, std::fabs(t) >= 500.0 ? 0.0 : kernel::Exp(t), g);
}

}  // namespace gamma
}  // namespace kernel
