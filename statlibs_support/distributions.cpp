// Distribution functions for hosts, accurate to about 1e-14 relative far into
// the tails. The kernel's routines serve the procedures' own probabilities
// but not p-values of strong effects or confidence limits: its normal and
// chi-square upper tails are formed as 1 - P(a, x), which loses every digit
// below about 1e-9; its normal quantile is a bisection to about 1e-7; its
// incomplete beta function stops after 100 steps of the continued fraction,
// too few once the degrees of freedom reach the thousands (an F tail with 50
// and 2000 degrees of freedom is 0.3 % off), and its ln Gamma is good to
// about 1e-10. So this file has its own: ln Gamma by Stirling's series after
// the recurrence, the upper incomplete gamma function Q(a, x) from its
// continued fraction and the lower one from its power series, the incomplete
// beta function from its continued fraction (modified Lentz, both with
// relative tolerance 1e-15 and no practical step limit), and the normal
// quantile by Newton steps on ln Phi.
#include <cmath>
#include <limits>

#include "statlibs_support.h"
#include "kernel/elementary.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kEpsilon = 1e-15;
const double kTiny = 1e-300;
const int kMaxTerms = 100000;

// ln Gamma(x) for x > 0: the argument is raised to at least 10 by the
// recurrence Gamma(x + 1) = x Gamma(x), where Stirling's series with seven
// terms is accurate to a few units of 1e-16.
double LogGammaAccurate(double x) {
  if (!(x > 0.0)) return kNaN;
  if (x == kInf) return kInf;
  double product = 1.0;
  while (x < 10.0) {
    product *= x;
    x += 1.0;
  }
  const double r = 1.0 / x, r2 = r * r;
  const double series =
      r * (1.0 / 12 +
           r2 * (-1.0 / 360 +
                 r2 * (1.0 / 1260 +
                       r2 * (-1.0 / 1680 + r2 * (1.0 / 1188 + r2 * (-691.0 / 360360 + r2 / 156.0))))));
  return (x - 0.5) * kernel::Log(x) - x + 0.91893853320467274 + series - kernel::Log(product);
}

// ln of the prefactor x^a e^-x / Gamma(a) of both incomplete gamma functions.
double LogGammaPrefactor(double a, double x) { return a * kernel::Log(x) - x - LogGammaAccurate(a); }

// P(a, x) by its power series, for 0 <= x < a + 1.
double LowerGammaSeries(double a, double x) {
  if (x == 0.0) return 0.0;
  double term = 1.0 / a, sum = term, d = a;
  for (int k = 0; k < kMaxTerms; ++k) {
    d += 1.0;
    term *= x / d;
    sum += term;
    if (!(std::fabs(term) >= std::fabs(sum) * kEpsilon)) break;
  }
  return sum * kernel::Exp(LogGammaPrefactor(a, x));
}

// Q(a, x) by its continued fraction, for x >= a + 1.
double UpperGammaFraction(double a, double x) {
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i < kMaxTerms; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (!(std::fabs(delta - 1.0) >= kEpsilon)) break;
  }
  return kernel::Exp(LogGammaPrefactor(a, x)) * h;
}

// A probability rounded into [0, 1]: for tiny shapes the prefactor's
// exponent is large (ln Gamma(a) ~ -ln a), its rounding shows in the last
// digits, and 1 - P can fall below 0 by such a rounding.
double Probability(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

// Regularised upper incomplete gamma function Q(a, x), a > 0, x >= 0.
double UpperGamma(double a, double x) {
  if (!(a > 0.0) || std::isnan(x) || a == kInf) return kNaN;
  if (x <= 0.0) return 1.0;
  if (x == kInf) return 0.0;
  return Probability(x < a + 1.0 ? 1.0 - LowerGammaSeries(a, x) : UpperGammaFraction(a, x));
}

// The continued fraction of I_x(a, b) (modified Lentz), for
// x < (a + 1) / (a + b + 2), where it converges fast.
double BetaFraction(double a, double b, double x) {
  const double sum = a + b, above = a + 1.0, below = a - 1.0;
  double c = 1.0, d = 1.0 - sum * x / above;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m < kMaxTerms; ++m) {
    const int m2 = 2 * m;
    double an = m * (b - m) * x / ((below + m2) * (a + m2));
    d = 1.0 + an * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    an = -(a + m) * (sum + m) * x / ((a + m2) * (above + m2));
    d = 1.0 + an * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (!(std::fabs(delta - 1.0) >= kEpsilon)) break;
  }
  return h;
}

// Regularised incomplete beta function I_x(a, b) for a, b > 0, given x and
// y = 1 - x separately (a caller that has y more accurately than 1 - x
// passes it); the fraction is evaluated on the side where it converges fast.
double BetaIncomplete(double a, double b, double x, double y) {
  if (!(x > 0.0)) return 0.0;
  if (!(y > 0.0)) return 1.0;
  const double logFront = LogGammaAccurate(a + b) - LogGammaAccurate(a) - LogGammaAccurate(b) +
                          a * kernel::Log(x) + b * kernel::Log(y);
  const double front = kernel::Exp(logFront);
  if (x < (a + 1.0) / (a + b + 2.0)) return Probability(front * BetaFraction(a, b, x) / a);
  return Probability(1.0 - front * BetaFraction(b, a, y) / b);
}

// P(Z > z) = Q(1/2, z^2/2)/2 for z >= 0.
double NormalUpper(double z) {
  if (std::isnan(z)) return kNaN;
  const double half = 0.5 * UpperGamma(0.5, 0.5 * z * z);
  return z >= 0.0 ? half : 1.0 - half;
}

double NormalLower(double z) { return NormalUpper(-z); }

// ln P(Z <= z) for z <= 0 (the tail keeps its relative accuracy, so its
// logarithm is accurate down to the smallest doubles).
double LogNormalLower(double z) { return kernel::Log(NormalLower(z)); }

// z with P(Z <= z) = q, for 0 < q <= 1/2: Hastings' rational approximation
// (error below 4.5e-4) as the start, then Newton steps on ln Phi(z) = ln q,
// whose concavity makes them converge from either side. Where Phi(z)
// underflows to 0 the start stands; it is within 1e-3 there.
double LowerTailQuantile(double q) {
  const double t = std::sqrt(-2.0 * kernel::Log(q));
  double z = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                       (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
  const double logQ = kernel::Log(q);
  for (int i = 0; i < 50; ++i) {
    const double lower = NormalLower(z);
    if (!(lower > 0.0)) break;
    const double density = 0.39894228040143268 * kernel::Exp(-0.5 * z * z);
    if (!(density > 0.0)) break;
    const double step = (LogNormalLower(z) - logQ) * lower / density;
    z -= step;
    if (!(std::fabs(step) > 1e-16 * std::fabs(z))) break;
  }
  return z;
}

double NormalQuantile(double p) {
  if (!(p >= 0.0 && p <= 1.0)) return kNaN;
  if (p == 0.0) return -kInf;
  if (p == 1.0) return kInf;
  if (p == 0.5) return 0.0;
  // 1 - p is exact for p >= 1/2.
  return p < 0.5 ? LowerTailQuantile(p) : -LowerTailQuantile(1.0 - p);
}

double ChiSquareUpper(double x, double df) {
  if (std::isnan(x) || !(df > 0.0)) return kNaN;
  return UpperGamma(0.5 * df, 0.5 * x);
}

double StudentLower(double t, double df) {
  if (std::isnan(t) || !(df > 0.0)) return kNaN;
  if (df == kInf) return NormalLower(t);
  if (t == kInf) return 1.0;
  if (t == -kInf) return 0.0;
  // P(|T| > |t|) = I_x(df/2, 1/2) with x = df / (df + t^2).
  const double t2 = t * t;
  double x, y;
  if (t2 == kInf) {
    x = 0.0;
    y = 1.0;
  } else {
    x = df / (df + t2);
    y = t2 / (df + t2);
  }
  const double both = BetaIncomplete(0.5 * df, 0.5, x, y);
  return t > 0.0 ? 1.0 - 0.5 * both : 0.5 * both;
}

double FisherUpper(double x, double dfn, double dfd) {
  if (std::isnan(x) || !(dfn > 0.0) || !(dfd > 0.0) || dfn == kInf || dfd == kInf) return kNaN;
  if (x <= 0.0) return 1.0;
  if (x == kInf) return 0.0;
  const double scaled = dfn * x;
  if (scaled == kInf) return 0.0;
  return BetaIncomplete(0.5 * dfd, 0.5 * dfn, dfd / (dfd + scaled), scaled / (dfd + scaled));
}

}  // namespace

extern "C" {

STATLIBS_API void STATLIBS_CALL NormalLowerTails(const double* z, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = NormalLower(z[i]);
}

STATLIBS_API void STATLIBS_CALL NormalUpperTails(const double* z, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = NormalUpper(z[i]);
}

STATLIBS_API void STATLIBS_CALL NormalQuantiles(const double* p, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = NormalQuantile(p[i]);
}

STATLIBS_API void STATLIBS_CALL ChiSquareUpperTails(const double* x, const double* df, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = ChiSquareUpper(x[i], df[i]);
}

STATLIBS_API void STATLIBS_CALL StudentLowerTails(const double* t, const double* df, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = StudentLower(t[i], df[i]);
}

STATLIBS_API void STATLIBS_CALL StudentUpperTails(const double* t, const double* df, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = StudentLower(-t[i], df[i]);
}

STATLIBS_API void STATLIBS_CALL FisherUpperTails(const double* x, const double* dfn, const double* dfd, int n,
                                    double* out) {
  for (int i = 0; i < n; ++i) out[i] = FisherUpper(x[i], dfn[i], dfd[i]);
}

}  // extern "C"
