// The beta function and the laws built on its integral: B(a, b), the
// regularised incomplete beta function and the Student t distribution with
// real degrees of freedom. Pure functions of their arguments.
#pragma once

namespace kernel {

double PowerOf(double base, double exponent);  // exp(exponent ln base); 1 at exponent 0, 0 at base 0
double BetaFunction(double a, double b);   // B(a, b)
double BetaI(double a, double b, double x);  // regularised incomplete beta I_x(a, b)
double StudentTCdf(double df, double t);   // P(T <= t), real degrees of freedom

}  // namespace kernel
