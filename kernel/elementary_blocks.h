// exp and log over blocks of arguments, with the bits of Exp and Log
// (elementary.h) element by element, at the lane width the caller names
// (by default the widest the processor runs; the tests take every supported
// width).
#pragma once

#include "kernel/lanes.h"

namespace kernel {

// out[i] = Exp(x[i]) and out[i] = Log(x[i]) for i < n; out may be x.
void Exps(const double* x, int n, double* out, Lanes lanes = WidestLanes());
void Logs(const double* x, int n, double* out, Lanes lanes = WidestLanes());

}  // namespace kernel
