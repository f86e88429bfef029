/* bellshape.h - public C interface of the bellshape library: tests of
 * normality. */
#ifndef BELLSHAPE_H
#define BELLSHAPE_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* ---- Moment tests, tests on the empirical distribution function, entropy test ---- */

/* Every test below reads its sample data[0..n) (never changing it) and
 * returns its statistic. When the fitted variance or standard deviation is
 * exactly zero (or NaN) it returns 0.0 and leaves *probability (and the other
 * outputs) as they were, except where noted. When its scratch copy of the
 * sample cannot be allocated it returns NaN and writes nothing.
 * A NaN in the sample (or in ChiSquareFisherTest's frequencies or values)
 * makes that variance NaN, so such a sample returns 0.0 as if it had zero
 * spread, except in KolmogorovSimpleTest (see there). */

/* Adjusted sample skewness G1 (n >= 3); *probability = Phi(G1 / SE1), lower
 * tail, SE1 the normal-theory standard error of G1. */
STATLIBS_API double STATLIBS_CALL SkewnessTest(const double* data, int n, double* probability);

/* Adjusted sample excess kurtosis G2 (n >= 4); *probability = Phi(G2 / SE2),
 * lower tail, SE2 the normal-theory standard error of G2. */
STATLIBS_API double STATLIBS_CALL KurtosisTest(const double* data, int n, double* probability);

/* D'Agostino's D (n >= 2); *probability = Phi(z), lower tail, z from the
 * normal approximation with mean 0.28209479 and sd 0.02998598/sqrt(n). With
 * zero spread it writes 0.0 to *probability and returns 0.0. */
STATLIBS_API double STATLIBS_CALL DAgostinoTest(const double* data, int n, double* probability);

/* Geary's ratio a, mean absolute deviation over standard deviation (n >= 2);
 * *probability = Phi(z), lower tail, mean sqrt(2/pi), sd 0.212297766/sqrt(n). */
STATLIBS_API double STATLIBS_CALL GearyTest(const double* data, int n, double* probability);

/* Jarque-Bera JB (n >= 2); *probability = upper-tail chi-square(2) p-value. */
STATLIBS_API double STATLIBS_CALL JarqueBeraTest(const double* data, int n, double* probability);

/* Kolmogorov's D against the normal law fitted by the sample mean and sd
 * (n >= 2); *probability = lower-tail shifted-gamma approximation of the law
 * of sqrt(n) D + 1/(6 sqrt(n)) (0 when that is at most 0.2951). */
STATLIBS_API double STATLIBS_CALL KolmogorovTest(const double* data, int n, double* probability);

/* Kolmogorov's D against the normal law with the given mean and sd (> 0, not
 * checked); *probability = limiting Kolmogorov distribution function at
 * sqrt(n) D, lower tail, always within [0, 1]. An element that is NaN never
 * raises D+ or D- (comparisons with it are false) but counts in n, so a
 * sample holding NaN gives a finite D and probability, not NaN. */
STATLIBS_API double STATLIBS_CALL KolmogorovSimpleTest(const double* data, double mean, double sd,
                                                       int n, double* probability);

/* Smirnov's one-sided D+ against the fitted normal law (n >= 2);
 * *probability = lower-tail lognormal approximation. */
STATLIBS_API double STATLIBS_CALL SmirnovTest(const double* data, int n, double* probability);

/* Anderson-Darling A^2 against the fitted normal law (n >= 2), without
 * small-sample correction; *probability = upper-tail p-value from Johnson's
 * SU approximation. */
STATLIBS_API double STATLIBS_CALL AndersonDarlingTest(const double* data, int n,
                                                      double* probability);

/* Cramer-von Mises W^2 against the fitted normal law (n >= 2);
 * *probability = lower-tail lognormal approximation. */
STATLIBS_API double STATLIBS_CALL CramerVonMisesTest(const double* data, int n,
                                                     double* probability);

/* Pearson's chi-square X between the grouped frequencies[0..k) at the
 * ascending class midpoints values[0..k) and a normal law fitted to the
 * groups (k >= 4); writes the expected frequencies to expected[0..k) and
 * *probability = upper-tail chi-square(k - 3) p-value. Zero spread (or k < 2)
 * returns 0.0 and writes nothing. */
STATLIBS_API double STATLIBS_CALL ChiSquareFisherTest(const double* frequencies, double* expected,
                                                      const double* values, int k,
                                                      double* probability);

/* Vasicek's entropy statistic K with window m >= 1; writes the critical value
 * of K for (n, m) to *critical (from a table for n <= 18, 0 where m >= n/2,
 * NaN for m < 1 there; from a quadratic in n above 18), also when the spread
 * is zero and 0.0 is returned. Writes no probability. */
STATLIBS_API double STATLIBS_CALL VasicekTest(const double* data, int n, int m, double* critical);

/* ---- Correlation tests (Shapiro-Wilk, Shapiro-Francia) and multivariate tests ---- */

/* Each test below returns its statistic and writes one probability. With zero
 * spread (or a singular covariance matrix) it returns 0.0 and leaves
 * *probability as it was; when a scratch array cannot be allocated it returns
 * NaN and writes nothing. The caller's data are never changed. A NaN in the
 * data makes the spread (or a variance) NaN: 0.0 is returned with
 * *probability unwritten, as for zero spread. */

/* Shapiro-Wilk W of data[0..n), 3 <= n <= 50, from the four-decimal
 * coefficients of Shapiro and Wilk (1965); *probability = Phi(z), lower tail,
 * z = delta_n ln((W - eps_n)/(1 - W)) - g_n; *probability is 0 for
 * W <= eps_n and 1 for W >= 1.
 * The normalising constants g_n, delta_n, eps_n are the published ones for
 * n = 3 ... 26 and 50; for n = 27 ... 49 they are estimates fitted to the
 * simulated null distribution of W, not published values. n outside 3 ... 50
 * returns NaN and leaves *probability unwritten. */
STATLIBS_API double STATLIBS_CALL ShapiroWilkTest(const double* data, int n, double* probability);

/* Shapiro-Francia W' of data[0..n), n >= 2, with Blom's normal scores;
 * *probability = Phi of a Box-Cox transform of 1 - W' (lower tail of 1 - W':
 * values near 1 speak against normality, 1 - *probability is the p-value).
 * Where rounding puts W' above 1, 1 - W' is taken as 0; a transform of
 * -infinity there (n >= 22) gives *probability 0. */
STATLIBS_API double STATLIBS_CALL ShapiroFranciaTest(const double* data, int n,
                                                     double* probability);

/* The three tests below read an n x p data matrix, column-major (observation
 * i, variable j at data[i + j*n]), n > p >= 1. g_ik = d_i' S^-1 d_k, d_i the
 * centred observations, S the sample covariance matrix (divisor n - 1).
 * S is inverted through its correlation matrix R, so the results do not
 * depend on the unit of any variable (scaling one by a power of two leaves
 * them bit-identical). S counts as singular when a variance is zero or not
 * finite, or when the last pivot of the elimination of R is below 1e-6 in
 * magnitude; a singular S, and p < 1, return 0.0 with *probability
 * unwritten. */

/* Mardia's skewness: returns sum_i sum_k g_ik^3 (n^2 b1p); *probability =
 * upper-tail chi-square p-value of sum/(6n) on p(p+1)(p+2)/6 degrees of
 * freedom. */
STATLIBS_API double STATLIBS_CALL MardiaSkewnessTest(const double* data, int n, int p,
                                                     double* probability);

/* Mardia's kurtosis: returns sum_i g_ii^2 (n b2p); *probability = Phi(z),
 * lower tail, z = (sum/n - p(p+2)) / sqrt(8p(p+2)/n). */
STATLIBS_API double STATLIBS_CALL MardiaKurtosisTest(const double* data, int n, int p,
                                                     double* probability);

/* Henze-Zirkler: returns s1 = sum_i sum_k exp(-beta^2 g_ik / 2) with
 * beta = (n(2p+1)/4)^(1/(p+4)) / sqrt 2; *probability = Phi(T),
 * T = s1/n^2 - 2c s2/n + c, s2 = sum_i exp(-beta^2 g_ii / (2(1+beta^2))),
 * c = (1 + beta^2)^(-p/2). */
STATLIBS_API double STATLIBS_CALL HenzeZirklerTest(const double* data, int n, int p,
                                                   double* probability);

/* Epps-Pulley T_EP of data[0..n), n >= 2, in the given order; for 4 <= n <= 9
 * *probability = c_n / T_EP^e_n within [0.0001, 0.9999] (upper tail),
 * otherwise Phi of a transform of the size-corrected T* (lower tail; 0 where
 * T* <= -0.020682). A sample variance that is zero, NaN or infinite (the
 * sum of squares exceeds the largest double, about 1.8e308, as from any |x|
 * of about 1.34e154 on) returns 0.0 with *probability unwritten. Wherever
 * the variance is finite the pairwise terms are too: from a largest |x| of
 * 2^510 (about 3.35e153) on they are formed on the sample divided by a power
 * of two near it, an exact scaling. Never allocates. */
STATLIBS_API double STATLIBS_CALL EppsPulleyTest(const double* data, int n, double* probability);

STATLIBS_END_DECLS

#endif /* BELLSHAPE_H */
