// The normal law and its quantile: Phi, Phi for blocks of arguments, and the
// quantile z with Phi(z) = p, also for blocks. Pure functions of their arguments.
#pragma once

#include "kernel/lanes.h"

namespace kernel {

double NormalCdf(double z);                // Φ(z)
// out[i] = NormalCdf(z[i]), the same bits, with lanes of the given width.
void NormalCdfs(const double* z, int n, double* out, Lanes lanes = WidestLanes());
double NormalQuantile(double p);           // z with Φ(z) = p, bisection on [-9, 9]
// out[i] = NormalQuantile(p[i]), the same bits, with lanes of the given
// width; out may be p.
void NormalQuantiles(const double* p, int n, double* out, Lanes lanes = WidestLanes());

}  // namespace kernel
