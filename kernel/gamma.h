// The gamma function and its integrals: ln Gamma, the regularised lower
// incomplete gamma function P(a, x) and the chi-square upper tail built on
// it. Pure functions of their arguments; arguments outside a routine's
// domain give whatever the formula gives (usually an infinity or NaN) and
// never hang or trap.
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
// out[i] = GammaPCoarseGivenLogs(a, logGammaA, x[i], logX[i]) for i < n, bit
// for bit, with the lane width the caller names (by default the widest the
// processor runs). Fastest where neighbouring x are close (sorted values),
// whose series or fractions end after similar numbers of terms.
void GammaPsCoarse(double a, double logGammaA, const double* x, const double* logX, int n,
                   double* out, Lanes lanes = WidestLanes());
double ChiSquareUpper(double df, double x);  // upper-tail chi-square probability

}  // namespace kernel
