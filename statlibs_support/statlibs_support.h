/* statlibs_support.h - public C interface of the statlibs_support library:
 * distribution functions for hosts of the suite, which turn the statistics of
 * the six libraries into p-values and confidence limits.
 *
 * Every export maps arrays element by element: out[i] is the function of
 * x[i] (and of the parameters' i-th elements), for i in [0, n); n <= 0
 * writes nothing. out may be one of the input arrays. Nothing is validated:
 * a parameter outside its domain (degrees of freedom <= 0, a probability
 * outside [0, 1]) or a NaN argument gives NaN, an infinite argument the limit
 * of the function. No function allocates memory or keeps state.
 *
 * Accuracy: about 1e-14 relative, tails included, down to the smallest
 * doubles (degrees of freedom in the millions lose a few more digits to the
 * logarithms of the gamma function). */
#ifndef STATLIBS_SUPPORT_H
#define STATLIBS_SUPPORT_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* Lower tail of the standard normal distribution, out[i] = P(Z <= z[i]). */
STATLIBS_API void STATLIBS_CALL NormalLowerTails(const double* z, int n, double* out);

/* Upper tail of the standard normal distribution, out[i] = P(Z > z[i]),
 * formed directly (not as 1 - lower tail), so that small tails keep their
 * relative accuracy. */
STATLIBS_API void STATLIBS_CALL NormalUpperTails(const double* z, int n, double* out);

/* Quantile of the standard normal distribution: out[i] = z with
 * P(Z <= z) = p[i]; -infinity for p[i] = 0, +infinity for p[i] = 1. */
STATLIBS_API void STATLIBS_CALL NormalQuantiles(const double* p, int n, double* out);

/* Upper tail of the chi-square distribution with df[i] degrees of freedom
 * (real, > 0): out[i] = P(X > x[i]) = Q(df/2, x/2), the regularised upper
 * incomplete gamma function; 1 for x[i] <= 0. */
STATLIBS_API void STATLIBS_CALL ChiSquareUpperTails(const double* x, const double* df, int n,
                                                    double* out);

/* Student's t distribution with df[i] degrees of freedom (real, > 0): lower
 * tail out[i] = P(T <= t[i]) and upper tail out[i] = P(T > t[i]). */
STATLIBS_API void STATLIBS_CALL StudentLowerTails(const double* t, const double* df, int n,
                                                  double* out);
STATLIBS_API void STATLIBS_CALL StudentUpperTails(const double* t, const double* df, int n,
                                                  double* out);

/* Upper tail of the F distribution with dfn[i] and dfd[i] degrees of freedom
 * (real, > 0): out[i] = P(F > x[i]) = I_w(dfd/2, dfn/2) with
 * w = dfd / (dfd + dfn x); 1 for x[i] <= 0. */
STATLIBS_API void STATLIBS_CALL FisherUpperTails(const double* x, const double* dfn,
                                                 const double* dfd, int n, double* out);

STATLIBS_END_DECLS

#endif /* STATLIBS_SUPPORT_H */
