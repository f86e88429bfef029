// Special functions and probability distributions of the numeric kernel:
// log-gamma, regularised incomplete gamma and beta functions, and the normal,
// chi-square and Student t distributions built on them. Pure functions of their
// arguments; arguments outside a routine's domain give whatever the formula
// gives (usually an infinity or NaN) and never hang or trap.
#pragma once

#include "kernel/lanes.h"

namespace kernel {

double LogGamma(double x);                 // ln Γ(x), six-term Lanczos series
double GammaP(double a, double x);         // P(a, x) = γ(a, x)/Γ(a), tolerance 1e-12
double GammaPCoarse(double a, double x);   // P(a, x), tolerance 1e-6, at most 100 terms
// GammaPCoarse(a, x) for a caller that reuses ln Γ(a) over many x, or ln x
// over many a, and passes logGammaA = LogGamma(a) and logX = ln x: the same
// operations on the same values, so the same double.
double GammaPCoarseGivenLogs(double a, double logGammaA, double x, double logX);
double NormalCdf(double z);                // Φ(z)
// out[i] = NormalCdf(z[i]), the same bits, with lanes of the given width.
void NormalCdfs(const double* z, int n, double* out, Lanes lanes = WidestLanes());
double NormalQuantile(double p);           // z with Φ(z) = p, bisection on [-9, 9]
double ChiSquareUpper(double df, double x);  // upper-tail chi-square probability
double PowerOf(double base, double exponent);
double BetaFunction(double a, double b);   // B(a, b)
double BetaI(double a, double b, double x);  // regularised incomplete beta I_x(a, b)
double StudentTCdf(double df, double t);   // P(T <= t), real degrees of freedom

}  // namespace kernel
