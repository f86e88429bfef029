// The gamma function and its integrals.
//
// Method: ln Gamma by a six-term Lanczos-type series (absolute error about
// 1e-10 for x >= 0.5). P(a, x) by its power series for x <= a + 1 and
// otherwise by the continued fraction of the upper tail Q(a, x), each times
// the prefactor x^a e^-x / Gamma(a) (incomplete_gamma.h); GammaP converges
// to 1e-12 without an iteration cap, GammaPCoarse to 1e-6 with at most 100
// terms. References: Lanczos (1964), SIAM J. Numer. Anal. B 1, 86-96;
// Abramowitz and Stegun (1964), 6.5.29 and 6.5.31.
//
// No argument is validated. Every loop ends for every input, including zero,
// negative, infinite and not-a-number arguments: the series stop on a term
// that is not finite, the continued fractions on a not-a-number difference,
// and the fraction is not entered below x = 1 (only a < 0 leads there, where
// it would barely converge; the result is NaN).
#include "kernel/gamma.h"

#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/gamma_lanes.h"
#include "kernel/incomplete_gamma.h"

namespace kernel {

double LogGamma(double x) {
  static const double kCoefficients[6] = {76.18009173,    -86.50532033,
                                          24.01409822,    -1.231739516,
                                          0.00120858003,  -0.00000536382};
  double s = 1.0;
  for (int j = 0; j < 6; ++j) s += kCoefficients[j] / (x + j);
  return (x - 0.5) * kernel::Log(x + 4.5) - (x + 4.5) +
         kernel::Log(2.5066282746310005 * s);
}

namespace {

// P(a, x) with ln Gamma(a) supplied by logGammaOfA(), called only where the
// prefactor x^a e^-x / Gamma(a) is needed, so that a caller with a fixed shape
// can pass a value computed once.
template <class LogGammaOfA>
double RegularisedGammaP(double a, double x, LogGammaOfA logGammaOfA) {
  if (a + 1.0 < x) {
    // Continued fraction of the upper tail Q(a, x), two-term recurrence with
    // running normalisation by 1/A1. Below x = 1 (reachable only for a < 0,
    // where P(a, x) is no probability) the number of steps grows without
    // bound as x falls towards 0 (about 1e5 at x = 1e-5 for a = -1.5, hours
    // near x = 1e-20) and never ends at x = 0: no value is defined there.
    if (x < 1.0) return std::numeric_limits<double>::quiet_NaN();
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (double n = 1.0;; n += 1.0) {
      gamma::FractionStep(x, n, n - a, a0, b0, a1, b1, f);
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        if (!(std::fabs(gOld - g) >= 1e-12)) break;  // converged or NaN
        gOld = g;
      }
    }
    return gamma::UpperFromFraction(gamma::LogPrefactor(a, kernel::Log(x), x, logGammaOfA()), g);
  }
  // Power series sum_k x^k / (a (a+1) ... (a+k)). The signed term is tested, so
  // a negative or NaN term ends the loop; so does an infinite one (a = 0).
  double term = 1.0 / a, sum = term, d = a;
  do {
    d += 1.0;
    term = gamma::NextSeriesTerm(x, d, term);
    sum += term;
  } while (term >= 1e-12 && std::isfinite(term));
  if (x < 1e-12) return 0.0;
  return gamma::LowerFromSeries(gamma::LogPrefactor(a, kernel::Log(x), x, logGammaOfA()), sum);
}

}  // namespace

double GammaP(double a, double x) {
  return RegularisedGammaP(a, x, [a] { return LogGamma(a); });
}

double GammaPCoarse(double a, double x) {
  return GammaPCoarseGivenLogs(a, LogGamma(a), x, kernel::Log(x));
}

double GammaPCoarseGivenLogs(double a, double logGammaA, double x, double logX) {
  if (a + 1.0 < x) {
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (int n = 1; n <= gamma::kCoarseSteps; ++n) {
      gamma::FractionStep(x, n, n - a, a0, b0, a1, b1, f);
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        // Relative change, divided by the signed previous estimate.
        if (std::fabs(gOld - g) / gOld < gamma::kCoarseTolerance) break;
        gOld = g;
      }
    }
    return gamma::UpperFromFraction(gamma::LogPrefactor(a, logX, x, logGammaA), g);
  }
  double term = 1.0 / a, sum = term, d = a;
  for (int k = 0; k < gamma::kCoarseSteps; ++k) {
    d += 1.0;
    term = gamma::NextCoarseSeriesTerm(x, d, term);
    sum += term;
    if (!(term >= gamma::kCoarseTolerance) || !std::isfinite(term)) break;
  }
  if (x < gamma::kCoarseTolerance) return 0.0;
  return gamma::LowerFromSeries(gamma::LogPrefactor(a, logX, x, logGammaA), sum);
}

namespace {

#if defined(KERNEL_LANES_TWO)
void GammaPsCoarseTwo(double a, double logGammaA, const double* x, const double* logX, int n,
                      double* out) {
  gamma::GammaPsCoarseBody<2>(a, logGammaA, x, logX, n, out);
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void GammaPsCoarseFour(double a, double logGammaA, const double* x,
                                         const double* logX, int n, double* out) {
  gamma::GammaPsCoarseBody<4>(a, logGammaA, x, logX, n, out);
}
#endif

}  // namespace

void GammaPsCoarse(double a, double logGammaA, const double* x, const double* logX, int n,
                   double* out, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return GammaPsCoarseFour(a, logGammaA, x, logX, n, out);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return GammaPsCoarseTwo(a, logGammaA, x, logX, n, out);
#endif
  (void)lanes;
  for (int i = 0; i < n; ++i) out[i] = GammaPCoarseGivenLogs(a, logGammaA, x[i], logX[i]);
}

double ChiSquareUpper(double df, double x) {
  if (x <= 0.0) return 1.0;
  return 1.0 - GammaP(0.5 * df, 0.5 * x);
}

}  // namespace kernel
