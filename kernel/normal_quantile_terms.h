// The formulas of the normal quantile's shortcut (normal.cpp), each written
// once for one value (V double) or L lanes (V a vector of lane_vectors.h):
// Wichura's central rational approximation and the grid of the bisection's
// last pass. Internal to the kernel.
#pragma once

#include "kernel/lane_vectors.h"

namespace kernel {
namespace quantile {

// Spacing of the bisection's midpoints in its 25th and last pass: every
// midpoint is -9 + i * kGridStep for an integer i (exactly representable),
// the last pass's midpoints being those with odd i.
constexpr double kGridStep = 9.0 / 16777216.0;  // 18 / 2^25

// Half-width of the band around z0 in which the sign of p - Phi is in doubt,
// 2 (1e-15 + 1e-8 tail) / phi(z0) + 1e-13, bounded for |z0| <= 5: tail / phi(z0)
// is at most sqrt(pi / 2) (Mills' ratio, largest at 0) and 1 / phi(z0) at
// most 1 / phi(5) < 672700, so the band is at most
// 2 (1e-15 * 672700 + 1e-8 * 1.2534) + 1e-13 = 2.6413e-8 wide on each side.
constexpr double kCentralHalfWidth = 2.65e-8;

// The smaller tail probability from which the central approximation applies.
constexpr double kCentralTail = 0.075;

// Horner's rule for the polynomial of degree 7 with coefficients c[0] ... c[7].
template <class V>
KERNEL_INLINE V Degree7(const double* c, const V& x) {
  return ((((((c[7] * x + c[6]) * x + c[5]) * x + c[4]) * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}

// Coefficients of Algorithm AS 241 (PPND16; Wichura, Applied Statistics 37,
// 1988, 477-484): the central range, the tail and the far tail.
constexpr double kCentreA[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2,
                                1.9715909503065514427e+3, 1.3731693765509461125e+4,
                                4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                3.3430575583588128105e+4, 2.5090809287301226727e+3};
constexpr double kCentreB[8] = {1.0, 4.2313330701600911252e+1, 6.8718700749205790830e+2,
                                5.3941960214247511077e+3, 2.1213794301586595867e+4,
                                3.9307895800092710610e+4, 2.8729085735721942674e+4,
                                5.2264952788528545610e+3};
constexpr double kTailC[8] = {1.42343711074968357734e0, 4.63033784615654529590e0,
                              5.76949722146069140550e0, 3.64784832476320460504e0,
                              1.27045825245236838258e0, 2.41780725177450611770e-1,
                              2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double kTailD[8] = {1.0, 2.05319162663775882187e0, 1.67638483018380384940e0,
                              6.89767334985100004550e-1, 1.48103976427480074590e-1,
                              1.51986665636164571966e-2, 5.47593808499534494600e-4,
                              1.05075007164441684324e-9};
constexpr double kFarE[8] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                             1.78482653991729133580e0, 2.96560571828504891230e-1,
                             2.65321895265761230930e-2, 1.24266094738807843860e-3,
                             2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double kFarF[8] = {1.0, 5.99832206555887937690e-1, 1.36929880922735805310e-1,
                             1.48753612908506148525e-2, 7.86869131145613259100e-4,
                             1.84631831751005468180e-5, 1.42151175831644588870e-7,
                             2.04426310338993978564e-15};

// The quantile of the smaller tail q from q - 1/2 >= -0.425 (q >= 0.075).
template <class V>
KERNEL_INLINE V CentralQuantile(const V& centred) {
  const V r = 0.180625 - centred * centred;
  return centred * Degree7(kCentreA, r) / Degree7(kCentreB, r);
}

// The quantile of the smaller tail q from r = sqrt(-ln q) in (1.6 - ..., 5]
// (q from about 1.4e-11 up to 0.075).
template <class V>
KERNEL_INLINE V TailQuantile(const V& r) {
  const V t = r - 1.6;
  return -(Degree7(kTailC, t) / Degree7(kTailD, t));
}

// The largest r = sqrt(-ln q) for TailQuantile.
constexpr double kTailLargestRoot = 5.0;

// The largest |z0| for which the band's half-width is kCentralHalfWidth.
constexpr double kCentralBandLimit = 5.0;

// The two grid points -9 + i kGridStep and -9 + (i + 1) kGridStep around z,
// for i = trunc((z + 9) / kGridStep) (taken by the caller) as a double.
template <class V>
KERNEL_INLINE V GridLow(const V& i) {
  return -9.0 + i * kGridStep;
}
template <class V>
KERNEL_INLINE V GridHigh(const V& i) {
  return -9.0 + (i + 1.0) * kGridStep;
}

}  // namespace quantile
}  // namespace kernel
