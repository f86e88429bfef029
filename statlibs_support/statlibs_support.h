/* statlibs_support.h - public C interface of the statlibs_support library:
 * distribution functions for hosts of the suite, which turn the statistics of
 * the six libraries into p-values and confidence limits, and loops that run
 * one of the one-sample tests over many samples (the last section).
 *
 * Every distribution function maps arrays element by element: out[i] is the function of
 * x[i] (and of the parameters' i-th elements), for i in [0, n); n <= 0
 * writes nothing. out may be one of the input arrays. Nothing is validated:
 * a parameter outside its domain (degrees of freedom <= 0, a probability
 * outside [0, 1]) or a NaN argument gives NaN, an infinite argument the limit
 * of the function. No distribution function allocates memory or keeps state.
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

/* ---- One-sample tests over many samples ---- */

/* A host that runs one test over thousands of small samples pays its own
 * per-call cost (argument conversion, output holders) once per sample. These
 * loops take the export itself as a function pointer (found by name in the
 * library, e.g. ShapiroWilkTest from dlsym or GetProcAddress) and call it
 * once per sample, so every statistic and probability is the one a direct
 * call of that export gives, bit for bit. */

/* The test has the frame of the one-sample tests, StatlibsOneSampleTest:
 * statistic = test(data, n, &probability), stdcall on 32-bit Windows as
 * every export. Before each call a loop checks the sample: a size outside
 * [minN, maxN], or a NaN in the data under nanPolicy STATLIBS_NAN_PROPAGATE
 * (0), skips the call and leaves NaN in its statistic and probability; under
 * STATLIBS_NAN_OMIT (1) the NaNs are dropped (the remaining values keep their
 * order) and the shortened sample is checked and tested. Infinities are
 * data, not missing values. The probability of each tested sample starts as
 * NaN, so one the export leaves unwritten (zero spread) reads as NaN.
 * flags[i] says what happened to sample i: STATLIBS_BATCH_TESTED (0) the
 * export was called, STATLIBS_BATCH_BAD_SIZE (1) its size (after omitting
 * NaNs) is outside [minN, maxN], STATLIBS_BATCH_HAS_NAN (2) it holds a NaN
 * under STATLIBS_NAN_PROPAGATE. */
typedef double(STATLIBS_CALL* StatlibsOneSampleTest)(const double* data, int n,
                                                     double* probability);
enum { STATLIBS_BATCH_TESTED = 0, STATLIBS_BATCH_BAD_SIZE = 1, STATLIBS_BATCH_HAS_NAN = 2 };
enum { STATLIBS_NAN_PROPAGATE = 0, STATLIBS_NAN_OMIT = 1 };

/* Rows of a matrix: sample i (0 <= i < count) is data[i*stride .. i*stride + n),
 * n >= 0, stride >= n (a row-major matrix has stride = n). statistics,
 * probabilities and flags have count elements each. Returns STATLIBS_OK, or
 * STATLIBS_NO_MEMORY when the scratch row for STATLIBS_NAN_OMIT cannot be
 * allocated (then every statistic and probability is NaN and every flag
 * STATLIBS_BATCH_BAD_SIZE). count <= 0 does nothing. */
STATLIBS_API int STATLIBS_CALL BatchOneSampleRows(StatlibsOneSampleTest test, const double* data,
                                                  int count, int n, int stride, int minN, int maxN,
                                                  int nanPolicy, double* statistics,
                                                  double* probabilities, int* flags);

/* Slices: sample i is starts[i][0 .. lengths[i]), lengths[i] >= 0; the slices
 * may lie anywhere and overlap. Outputs and statuses as BatchOneSampleRows. */
STATLIBS_API int STATLIBS_CALL BatchOneSampleSlices(StatlibsOneSampleTest test,
                                                    const double* const* starts,
                                                    const int* lengths, int count, int minN,
                                                    int maxN, int nanPolicy, double* statistics,
                                                    double* probabilities, int* flags);

STATLIBS_END_DECLS

#endif /* STATLIBS_SUPPORT_H */
