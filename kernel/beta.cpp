// The beta function and the laws built on its integral.
//
// Method: B(a, b) from ln Gamma; I_x(a, b) by its continued fraction (at
// most 100 steps, tolerance 1e-12) on the side of the switch point
// x = (a + 1)/(a + b + 2) where it converges fast, through the symmetry
// I_x(a, b) = 1 - I_{1-x}(b, a) on the other; the Student t law from
// I_{df/(df+t^2)}(df/2, 1/2). Reference: Abramowitz and Stegun (1964),
// 26.5.8 and 26.7.1.
#include "kernel/beta.h"

#include <cmath>

#include "kernel/elementary.h"
#include "kernel/gamma.h"

namespace kernel {

double PowerOf(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (base == 0.0) return 0.0;
  return kernel::Exp(exponent * kernel::Log(base));
}

double BetaFunction(double a, double b) {
  return kernel::Exp(LogGamma(a) + LogGamma(b) - LogGamma(a + b));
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
      d = h * kernel::Exp((A + B - 0.5) * kernel::Log(A + B) - (A - 0.5) * kernel::Log(A) -
                       (B - 0.5) * kernel::Log(B) + A * kernel::Log(X) +
                       B * kernel::Log(1.0 - X) - kernel::Log(A) -
                       0.5 * kernel::Log(6.2831852));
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
