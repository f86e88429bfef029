// Internal routines of the entropia library.
#pragma once

namespace entropia {

// Hutcheson's variance of the entropy of p[0..n) estimated from N
// observations, in the squared unit of the divisor L. Writes the entropy H
// (in units of L) to *entropy.
double EntropyVariance(const double* p, int n, int N, double L, double* entropy);

}  // namespace entropia
