// Internal routines of the bellshape library, shared between its sources and
// its tests.
#pragma once

namespace bellshape {

// Sorts values[0..n) into ascending order in place. NaNs (of either sign) are
// placed after every number, +infinity included, so the numbers form an
// ascending prefix. From kRadixMinimum values on it is a radix sort of the bit
// patterns in O(n) time with one scratch block of n + 6144 words (n + 20480
// from 65536 values on; -0 before +0, NaNs in input order); below that, or
// when the block cannot be had, an introsort in O(n log n) without
// allocating (zeros and NaNs in no particular order). Either way the same values land in the same places, zeros and NaNs
// aside. n <= 1 or a null pointer does nothing.
constexpr int kRadixMinimum = 512;
void SortAscending(double* values, int n);

// out[0..n) = data[0..n) sorted as by SortAscending, the copy taken in the
// radix sort's first sweep; out may be data. Null pointers or n <= 0 do
// nothing.
void SortAscendingCopy(const double* data, int n, double* out);

// Limiting distribution function of sqrt(n) times the Kolmogorov distance,
// as the alternating sum over k = -15..15 of (-1)^k exp(-2 k^2 x^2), summed in
// that order; 0 for x <= 0 or NaN. Accurate to rounding for x above about
// 0.27; below that the truncated sum cancels badly and can go negative.
double KolmogorovCdf(double x);

// The same distribution function from its small-argument series
// sqrt(2 pi)/x * sum_{k=1}^{5} exp(-(2k-1)^2 pi^2 / (8 x^2)); 0 for x <= 0 or
// NaN. Accurate (also relatively) for small x; meant for x below the switch.
double KolmogorovCdfSmallArgument(double x);

// Argument below which KolmogorovProbability uses the small-argument series.
constexpr double kKolmogorovSeriesSwitch = 0.3;

// The limiting Kolmogorov distribution function, always within [0, 1]: the
// small-argument series below kKolmogorovSeriesSwitch, KolmogorovCdf above.
double KolmogorovProbability(double x);

// GammaP(shape, (x - location) / scale): lower tail of a gamma law with the
// given shape and scale shifted to start at `location`; 0 at or below it.
double ShiftedGammaCdf(double x, double shape, double scale, double location);

// NormalCdf((ln x - mu) / sigma): lower tail of the lognormal law whose
// logarithm has mean mu and standard deviation sigma, for x > 0.
double LognormalCdf(double x, double mu, double sigma);

// 1 - NormalCdf(gamma + delta * asinh((x - xi) / lambda)): upper tail of
// Johnson's SU law, asinh(t) taken as ln(t + sqrt(t*t + 1)).
double JohnsonSuUpperTail(double x, double gamma, double delta, double xi,
                          double lambda);

}  // namespace bellshape
