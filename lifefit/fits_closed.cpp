// Maximum-likelihood fits with closed forms (exponential, Rayleigh) or a
// one-dimensional root search (Weibull shape, Gompertz growth), tabulated by
// the shared frame, and Pearson's statistic for comparing frequencies.
#include <cmath>

#include "internal.h"
#include "kernel/bisection.h"
#include "kernel/elementary.h"
#include "kernel/scratch.h"
#include "lifefit.h"

namespace lifefit {
namespace {

// Sums of the sample that the Gompertz profile equation needs.
struct GompertzSums {
  double d = 0.0;       // events
  double S = 0.0;       // sum status*t
  double sumT = 0.0;    // sum t
  double sumT2 = 0.0;   // sum t^2
  double tMax = 0.0;    // largest time
};

GompertzSums SumsOf(const double* times, const double* status, int n) {
  GompertzSums s;
  for (int i = 0; i < n; ++i) {
    s.d += status[i];
    s.S += status[i] * times[i];
    s.sumT += times[i];
    s.sumT2 += times[i] * times[i];
    if (i == 0 || times[i] > s.tMax) s.tMax = times[i];
  }
  return s;
}

// The Gompertz model with hazard b e^(g t) has log-likelihood
//   l(g, b) = d ln b + g S - (b/g)(E(g) - n),  E(g) = sum e^(g t_i),
// maximised in b by b = g d/(E - n). Inserting it gives the profile
//   l_p(g) = d ln(g d/(E - n)) + g S - d,
// whose derivative is
//   l_p'(g) = d/g + S - d sum t_i e^(g t_i) / (E - n).
// The maximum-likelihood growth is a zero of l_p' at which l_p' changes from
// positive (l_p rising) to negative (l_p falling). Bisection keeps a bracket
// whose lower end has l_p' > 0 and whose upper end l_p' < 0, so it closes on
// such a point. As g -> -inf, l_p' -> S > 0; as g -> +inf, l_p' -> S - d t_max,
// which is negative when some event precedes the largest time: a bracket
// holding the sign change therefore always exists.
//
// E - n is summed as sum expm1(g t_i), which does not cancel; for g > 0 both
// sums are scaled by e^(-g t_max) so that they do not overflow. d/g and the
// ratio still cancel as g -> 0 (0/0 at g = 0); where |g| t_max < 1e-6 the
// limit S - d sum t^2 / (2 sum t) is used instead, so the sign test never sees
// NaN there.
double ProfileEquation(const double* times, int n, const GompertzSums& s, double g) {
  if (std::fabs(g) * s.tMax < 1e-6) return s.S - s.d * s.sumT2 / (2.0 * s.sumT);
  double numerator = 0.0, denominator = 0.0;
  if (g < 0.0) {
    for (int i = 0; i < n; ++i) {
      numerator += times[i] * kernel::Exp(g * times[i]);
      denominator += kernel::Expm1(g * times[i]);
    }
  } else {
    const double scale = kernel::Exp(-g * s.tMax);
    for (int i = 0; i < n; ++i) {
      const double e = kernel::Exp(g * (times[i] - s.tMax));
      numerator += times[i] * e;
      denominator += g * times[i] > 50.0 ? e : kernel::Expm1(g * times[i]) * scale;
    }
  }
  return s.d / g + s.S - s.d * numerator / denominator;
}

}  // namespace

// The profile equation on its own, for its test (which declares it).
double GompertzProfileEquation(const double* times, const double* status, int n, double gamma) {
  return ProfileEquation(times, n, SumsOf(times, status, n), gamma);
}

// Bisection on [-1, 0] when the equation is positive at -1 and negative at 0.
// Otherwise the root lies outside: above 0 when the equation is positive at 0
// (an increasing hazard), below -1 when it is negative at -1 (a hazard that
// falls fast on the scale of the times). The bracket is then widened by
// doubling, upwards from 1/t_max or downwards from -1, until the equation
// changes sign, and bisected with the same rule. If no sign change turns up
// within the bound on doublings (non-finite sums) the search runs on [-1, 0]
// as when it holds the root.
//
// When every event lies at the largest time, l_p' stays positive and l_p
// grows like d ln g without bound: there is no finite maximum, and the growth
// is NaN (the fit reports no estimate).
double GompertzGrowth(const double* times, const double* status, int n) {
  const GompertzSums s = SumsOf(times, status, n);
  bool events = false, eventBeforeLargest = false;
  for (int i = 0; i < n; ++i) {
    if (status[i] == 0.0) continue;
    events = true;
    if (!(times[i] == s.tMax)) eventBeforeLargest = true;
  }
  if (events && !eventBeforeLargest) return NotANumber();
  auto eq = [&](double g) { return ProfileEquation(times, n, s, g); };
  const double atZero = eq(0.0);
  const double atMinusOne = eq(-1.0);
  constexpr int kMaxDoublings = 1100;
  if (!(atMinusOne > 0.0 && atZero < 0.0)) {
    if (atZero > 0.0) {
      double lo = 0.0;
      double hi = s.tMax > 0.0 && std::isfinite(s.tMax) ? 1.0 / s.tMax : 1.0;
      for (int k = 0; k < kMaxDoublings && std::isfinite(hi); ++k) {
        const double v = eq(hi);
        if (v < 0.0) return kernel::Bisect(eq, lo, hi, 1e-9);
        if (!(v > 0.0)) break;
        lo = hi;
        hi *= 2.0;
      }
    } else if (atMinusOne < 0.0 && atZero < 0.0) {
      double hi = -1.0;
      double lo = -2.0;
      for (int k = 0; k < kMaxDoublings && std::isfinite(lo); ++k) {
        const double v = eq(lo);
        if (v > 0.0) return kernel::Bisect(eq, lo, hi, 1e-9);
        if (!(v < 0.0)) break;
        hi = lo;
        lo *= 2.0;
      }
    }
  }
  return kernel::Bisect(eq, -1.0, 0.0, 1e-9);
}

}  // namespace lifefit

extern "C" {

STATLIBS_API void STATLIBS_CALL ExpFitting(const double* times, const double* status, int n,
                                           double* freq, const double* x, int m,
                                           double* estimate, double* criterion) {
  double events = 0.0, total = 0.0;
  for (int i = 0; i < n; ++i) events += status[i];
  for (int i = 0; i < n; ++i) total += times[i];
  const double rate = events / total;
  *estimate = rate;
  lifefit::FitFrame(n, freq, x, m, 1, criterion,
                    [rate](double t) { return kernel::Exp(-t * rate) * rate; });
}

STATLIBS_API void STATLIBS_CALL RayleighFitting(const double* times, const double* status, int n,
                                                double* freq, const double* x, int m,
                                                double* estimate, double* criterion) {
  double squares = 0.0, events = 0.0;
  for (int i = 0; i < n; ++i) squares += times[i] * times[i];
  for (int i = 0; i < n; ++i) events += status[i];
  const double s = std::sqrt(squares * 0.5 / events);
  *estimate = s;
  lifefit::FitFrame(n, freq, x, m, 1, criterion, [s](double t) {
    return (t / s / s) / kernel::Exp((t / s) * t / s * 0.5);
  });
}

// Weibull with survival exp(-rate t^k): the profile score in k,
//   d/k + sum status ln t - d sum t^k ln t / sum t^k,
// falls through zero at the maximum-likelihood shape; rate = d / sum t^k.
STATLIBS_API void STATLIBS_CALL WeibullFitting(const double* times, const double* status, int n,
                                               double* freq, const double* x, int m,
                                               double* rate, double* shape, double* criterion) {
  kernel::Scratch<double> y(n);
  if (!y.ok()) {
    *rate = *shape = *criterion = lifefit::NotANumber();
    return;
  }
  double d = 0.0, S1 = 0.0;
  for (int i = 0; i < n; ++i) y[i] = kernel::Log(times[i]);
  for (int i = 0; i < n; ++i) d += status[i];
  for (int i = 0; i < n; ++i) S1 += status[i] * y[i];
  auto score = [&](double k) {
    double A = 0.0, B = 0.0;
    for (int i = 0; i < n; ++i) {
      const double e = kernel::Exp(k * y[i]);
      A += e;
      B += e * y[i];
    }
    return (d / k + S1) - d * B / A;
  };
  const double k = kernel::Bisect(score, 1e-6, 30.0, 1e-9);
  double E = 0.0;
  for (int i = 0; i < n; ++i) E += kernel::Exp(k * y[i]);
  const double lambda = d / E;
  *rate = lambda;
  *shape = k;
  lifefit::FitFrame(n, freq, x, m, 2, criterion, [lambda, k](double t) {
    return kernel::Exp((k - 1.0) * kernel::Log(t) - kernel::Exp(k * kernel::Log(t)) * lambda) * lambda * k;
  });
}

STATLIBS_API void STATLIBS_CALL GompertzFitting(const double* times, const double* status, int n,
                                                double* freq, const double* x, int m,
                                                double* growth, double* baseline,
                                                double* criterion) {
  double d = 0.0;
  for (int i = 0; i < n; ++i) d += status[i];
  const double g = lifefit::GompertzGrowth(times, status, n);
  double E = 0.0;
  for (int i = 0; i < n; ++i) E += kernel::Exp(g * times[i]);
  const double b = g * d / (E - n);
  *growth = g;
  *baseline = b;
  lifefit::FitFrame(n, freq, x, m, 2, criterion, [g, b](double t) {
    return kernel::Exp(kernel::Log(b) + g * t + b / g - (b / g) * kernel::Exp(g * t));
  });
}

STATLIBS_API double STATLIBS_CALL ChiSquareTest(const double* observed, const double* expected,
                                                int m) {
  double sum = 0.0;
  for (int i = 0; i < m; ++i) {
    if (expected[i] == 0.0) continue;
    sum += (observed[i] / expected[i] - 1.0) * (observed[i] - expected[i]);
  }
  return sum;
}

}  // extern "C"
