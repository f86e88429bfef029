// Special functions and probability distributions of the numeric kernel.
//
// LogGamma uses a six-term Lanczos-type series (absolute error about 1e-10 for
// x >= 0.5). The regularised incomplete gamma function P(a, x) is summed as a
// power series for x <= a + 1 and otherwise obtained from the continued
// fraction of the upper tail; GammaP converges to 1e-12 without an iteration
// cap, GammaPCoarse to 1e-6 with at most 100 terms. The normal distribution
// comes from P(1/2, z^2/2) = erf(|z|/sqrt 2), its quantile from bisection on
// [-9, 9] to a bracket of 1e-6. The regularised incomplete beta function uses
// its continued fraction (at most 100 steps, tolerance 1e-12) on the side of
// the switch point where it converges fast, and gives the Student t
// distribution with real degrees of freedom.
//
// No argument is validated. Every loop ends for every input, including zero,
// negative, infinite and not-a-number arguments: the series stop on a term
// that is not finite, the continued fractions on a not-a-number difference,
// and the incomplete-gamma fraction is not entered below x = 1 (only a < 0
// leads there, where it would barely converge; the result is NaN).
#include "kernel/distributions.h"

#include <cmath>
#include <limits>

#include "kernel/bisection.h"

namespace kernel {

double LogGamma(double x) {
  static const double kCoefficients[6] = {76.18009173,    -86.50532033,
                                          24.01409822,    -1.231739516,
                                          0.00120858003,  -0.00000536382};
  double s = 1.0;
  for (int j = 0; j < 6; ++j) s += kCoefficients[j] / (x + j);
  return (x - 0.5) * std::log(x + 4.5) - (x + 4.5) +
         std::log(2.5066282746310005 * s);
}

namespace {

// ln of the common prefactor x^a e^-x / Gamma(a) of both incomplete-gamma forms.
double GammaLogPrefactor(double a, double x) {
  return a * std::log(x) - x - LogGamma(a);
}

}  // namespace

double GammaP(double a, double x) {
  if (a + 1.0 < x) {
    // Continued fraction of the upper tail Q(a, x), two-term recurrence with
    // running normalisation by 1/A1. Below x = 1 (reachable only for a < 0,
    // where P(a, x) is no probability) the number of steps grows without
    // bound as x falls towards 0 (about 1e5 at x = 1e-5 for a = -1.5, hours
    // near x = 1e-20) and never ends at x = 0: no value is defined there.
    if (x < 1.0) return std::numeric_limits<double>::quiet_NaN();
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (double n = 1.0;; n += 1.0) {
      const double u = n - a;
      a0 = (a1 + u * a0) * f;
      b0 = (b1 + u * b0) * f;
      a1 = x * a0 + n * a1 * f;
      b1 = x * b0 + n * b1 * f;
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        if (!(std::fabs(gOld - g) >= 1e-12)) break;  // converged or NaN
        gOld = g;
      }
    }
    const double t = GammaLogPrefactor(a, x);
    if (std::fabs(t) >= 500.0) return 1.0;
    return 1.0 - std::exp(t) * g;
  }
  // Power series sum_k x^k / (a (a+1) ... (a+k)). The signed term is tested, so
  // a negative or NaN term ends the loop; so does an infinite one (a = 0).
  double term = 1.0 / a, sum = term, d = a;
  do {
    d += 1.0;
    term = (x / d) * term;
    sum += term;
  } while (term >= 1e-12 && std::isfinite(term));
  if (x < 1e-12) return 0.0;
  const double t = GammaLogPrefactor(a, x);
  if (std::fabs(t) >= 500.0) return 0.0;
  return std::exp(t) * sum;
}

double GammaPCoarse(double a, double x) {
  return GammaPCoarseGivenLogs(a, LogGamma(a), x, std::log(x));
}

double GammaPCoarseGivenLogs(double a, double logGammaA, double x, double logX) {
  // ln of the prefactor x^a e^-x / Gamma(a), as GammaLogPrefactor forms it.
  auto logPrefactor = [a, logGammaA, logX](double v) { return a * logX - v - logGammaA; };
  if (a + 1.0 < x) {
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (int n = 1; n <= 100; ++n) {
      const double u = n - a;
      a0 = (a1 + u * a0) * f;
      b0 = (b1 + u * b0) * f;
      a1 = x * a0 + n * a1 * f;
      b1 = x * b0 + n * b1 * f;
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        // Relative change, divided by the signed previous estimate.
        if (std::fabs(gOld - g) / gOld < 1e-6) break;
        gOld = g;
      }
    }
    const double t = logPrefactor(x);
    if (std::fabs(t) >= 500.0) return 1.0;
    return 1.0 - std::exp(t) * g;
  }
  double term = 1.0 / a, sum = term, d = a;
  for (int k = 0; k < 100; ++k) {
    d += 1.0;
    term = (term * x) / d;
    sum += term;
    if (!(term >= 1e-6) || !std::isfinite(term)) break;
  }
  if (x < 1e-6) return 0.0;
  const double t = logPrefactor(x);
  if (std::fabs(t) >= 500.0) return 0.0;
  return std::exp(t) * sum;
}

double NormalCdf(double z) {
  const double p = GammaP(0.5, 0.5 * z * z);
  return z >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
}

double NormalQuantile(double p) {
  return BisectRoot([p](double z) { return p - NormalCdf(z); }, -9.0, 9.0);
}

double ChiSquareUpper(double df, double x) {
  if (x <= 0.0) return 1.0;
  return 1.0 - GammaP(0.5 * df, 0.5 * x);
}

double PowerOf(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (base == 0.0) return 0.0;
  return std::exp(exponent * std::log(base));
}

double BetaFunction(double a, double b) {
  return std::exp(LogGamma(a) + LogGamma(b) - LogGamma(a + b));
}

double BetaI(double a, double b, double x) {
  // The continued fraction converges fast below the switch point; above it
  // the symmetry I_x(a, b) = 1 - I_{1-x}(b, a) is used.
  const bool direct = x < (a + 1.0) / (a + b + 1.0);
  const double A = direct ? a : b;
  const double B = direct ? b : a;
  const double X = direct ? x : 1.0 - x;
  double d = 0.0;
  if (!(X <= 0.0)) {
    double p0 = 1.0, q0 = 1.0, p1 = 1.0, q1 = 1.0 - (A + B) * X / (A + 1.0);
    double f = 1.0 / q1, h = p1 * f;
    for (int m = 1; m <= 100; ++m) {
      const double e = m * (B - m) * X / ((A + 2.0 * m - 1.0) * (A + 2.0 * m));
      const double o =
          -(A + m) * (A + B + m) * X / ((A + 2.0 * m) * (A + 2.0 * m + 1.0));
      p0 = (e * p0 + p1) * f;
      q0 = (e * q0 + q1) * f;
      p1 = o * p1 * f + p0;
      q1 = o * q1 * f + q0;
      if (q1 != 0.0) {
        f = 1.0 / q1;
        const double hNew = p1 * f;
        if (std::fabs(h - hNew) < 1e-12) break;  // keep the previous estimate
        h = hNew;
      }
    }
    const double beta = BetaFunction(A, B);
    if (std::fabs(beta) > 1e-36) {
      d = h * PowerOf(X, A) * PowerOf(1.0 - X, B) / (A * beta);
    } else {
      // ln B(A, B) by Stirling's form when B(A, B) underflows.
      d = h * std::exp((A + B - 0.5) * std::log(A + B) - (A - 0.5) * std::log(A) -
                       (B - 0.5) * std::log(B) + A * std::log(X) +
                       B * std::log(1.0 - X) - std::log(A) -
                       0.5 * std::log(6.2831852));
    }
  }
  return direct ? d : 1.0 - d;
}

double StudentTCdf(double df, double t) {
  const double x = df / (df + t * t);
  const double i = BetaI(0.5 * df, 0.5, x);
  return t >= 0.0 ? 1.0 - 0.5 * i : 0.5 * i;
}

}  // namespace kernel
