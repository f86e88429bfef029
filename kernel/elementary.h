// The kernel's own elementary functions: every result of the suite that
// needs an exponential, a logarithm, a sine, a cosine, an arc tangent or the
// complementary error function takes it from here rather than from the
// platform's mathematical library, so that every platform gives the same bits (the libraries of Linux, Windows and
// WebAssembly differ in the last bits of these functions).
//
// Each is written in IEEE double arithmetic alone (round to nearest, no
// fused multiply-add, no extended precision), is within 1 ulp of the exact
// value over its whole domain, and treats special values as C's functions
// do: NaN in, NaN out; exp(-inf) = 0, exp(+inf) = +inf, overflow to +inf and
// underflow through the subnormals to +0; log(0) = -inf, log of a negative
// number NaN, log(+inf) = +inf; sin and cos of an infinity NaN; erfc(-inf) = 2,
// erfc(+inf) = +0; signed zeros
// kept where C keeps them (sin, atan, expm1, log1p of -0 are -0). errno is
// not set. Methods are described in elementary.cpp.
#pragma once

namespace kernel {

double Exp(double x);    // e^x
double Expm1(double x);  // e^x - 1, accurate for small |x|
double Log(double x);    // natural logarithm
double Log1p(double x);  // ln(1 + x), accurate for small |x|
double Sin(double x);
double Cos(double x);
// *sine = Sin(x) and *cosine = Cos(x), bit for bit, from one reduction.
void SinCos(double x, double* sine, double* cosine);
double Atan(double x);   // in [-pi/2, pi/2]
double Erfc(double x);   // 1 - erf(x), accurate relative to the upper tail

}  // namespace kernel
