/* lifefit.h - public C interface of the lifefit library: survival analysis
 * of censored samples.
 *
 * A censored sample is a times array and a statuses array of n doubles each:
 * status 1.0 marks an observed event, 0.0 a censored observation. Counts are
 * trusted and inputs are not validated; out-of-domain values give infinities
 * or NaN in the results, never a trap.
 *
 * Lifetime fits (ExpFitting ... LoglogisticFitting) share one frame: the
 * estimator writes its parameter(s); then for each of the m grid points x_i
 * (ascending, m >= 2) with width w_0 = x_1 - x_0, w_{m-1} = x_{m-1} - x_{m-2},
 * w_i = (x_{i+1} - x_{i-1})/2 otherwise, freq[i] = (n w_i) f(x_i), f the fitted
 * density; criterion = -2 L + 2k + 2k(k+1)/(n-k-1), L = sum_i ln f(x_i) over
 * the grid, k = 1 or 2 parameters (n > k + 1 required). When a fit cannot
 * obtain its scratch storage it writes NaN to its estimates and criterion and
 * leaves freq unwritten.
 *
 * NaN in a sample: a NaN status is no event (Survive and Hazard count it as
 * censored); a NaN time makes the product-limit estimates NaN from its
 * position on. A NaN time or status makes a lifetime fit's criterion NaN and
 * its estimates NaN (or, for WeibullFitting's shape and GompertzFitting's
 * growth, an end of the bisection bracket); a NaN grid point makes freq NaN
 * there and wherever a grid width uses it, and the criterion NaN.
 * ChiSquareTest of a NaN frequency is NaN.
 * CoxTest ranks a NaN time where the sort leaves it (NaN keeps its
 * position), a NaN status of the larger sample makes U NaN and one of the
 * other sample counts as censored; in GehanTest an observation with a NaN
 * time or status takes part in no pair score. CoxHazard returns -2 when its
 * information is NaN, as a NaN time, status or covariate makes it. */
#ifndef LIFEFIT_H
#define LIFEFIT_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* ---- Product-limit survival and cumulative hazard (times non-decreasing) ---- */

/* Kaplan-Meier estimate at each of the *m distinct times (eventTimes): r_j at
 * risk (t >= tau_j), d_j events; S_j = S_{j-1}(1 - d_j/r_j); stdError the
 * Greenwood error S_j sqrt(sum d/r/(r-d)); lower/upper S_j -/+ z stdError with
 * z the normal (level+1)/2 quantile, clipped to [0, 1]. z comes from a
 * bisection on [-9, 9] to a width of 1e-6 and is within 2e-6 of the
 * quantile, so the half-width z stdError is off by about 2e-6/z relative:
 * 1e-4 at level 0.01, and below a level of about 1e-6, where Phi is exactly
 * 1/2 within 1.5e-6 of 0, z stays near 1.6e-6 (limits some 1300 times too
 * wide at level 1e-9). Near level 1 the rounding of Phi costs about
 * 1e-16/phi(z) (1e-5 at level 1 - 1e-12); level 1 gives z = 8.4375, where
 * Phi first rounds to 1, a level above 1 gives z near 9 and a negative level
 * a negative z. Every output holds at least n doubles. Times unsorted are
 * counted correctly, but the distinct times are those of adjacent unequal
 * values. When scratch cannot be allocated, or n < 1, only *m = 0 is
 * written. */
STATLIBS_API void STATLIBS_CALL Survive(const double* times, const double* status, int n,
                                        double* survival, double* eventTimes, int* m,
                                        double level, double* stdError, double* lower,
                                        double* upper);
/* Cumulative hazard H_j = H_{j-1} + d_j/r_j at the distinct times, saturating
 * by design: a running sum above 1 is replaced by 1 (so it stays 1 from then
 * on), and the limits are clipped to [0, 1].
 * stdError sqrt(sum d/r/(r-d)) (sqrt(1/r_j) where r_j = d_j); limits
 * H -/+ z stdError clipped to [0, 1]. Same parameters, z and failure rule
 * as Survive. */
STATLIBS_API void STATLIBS_CALL Hazard(const double* times, const double* status, int n,
                                       double* hazard, double* eventTimes, int* m, double level,
                                       double* stdError, double* lower, double* upper);

/* ---- Closed-form and one-dimensional lifetime fits (any order of sample) ---- */

/* Exponential: *estimate = rate sum(status)/sum(t); f(x) = exp(-x rate) rate. */
STATLIBS_API void STATLIBS_CALL ExpFitting(const double* times, const double* status, int n,
                                           double* freq, const double* x, int m,
                                           double* estimate, double* criterion);
/* Rayleigh: *estimate = scale sqrt(sum t^2 / 2 / sum(status));
 * f(x) = (x/s/s) / exp((x/s) x/s / 2). */
STATLIBS_API void STATLIBS_CALL RayleighFitting(const double* times, const double* status, int n,
                                                double* freq, const double* x, int m,
                                                double* estimate, double* criterion);
/* Weibull, survival exp(-rate t^shape): *shape by bisection of the profile
 * score on [1e-6, 30], *rate = d / sum t^shape. Needs t > 0. */
STATLIBS_API void STATLIBS_CALL WeibullFitting(const double* times, const double* status, int n,
                                               double* freq, const double* x, int m,
                                               double* rate, double* shape, double* criterion);
/* Gompertz, hazard b e^(growth t): *growth by bisection of the profile score
 * in growth on [-1, 0] when it changes sign there, otherwise on a bracket
 * widened outwards until it holds the sign change (increasing hazards,
 * growth > 0, and times in small units, growth < -1); *baseline
 * b = growth d / (sum e^(growth t) - n). When every observation of nonzero
 * status has the largest time, the likelihood grows without bound as
 * growth -> +inf: no estimate, both NaN (and so freq and criterion). */
STATLIBS_API void STATLIBS_CALL GompertzFitting(const double* times, const double* status, int n,
                                                double* freq, const double* x, int m,
                                                double* growth, double* baseline,
                                                double* criterion);
/* Pearson's statistic sum (o/e - 1)(o - e) over the m classes with e != 0. */
STATLIBS_API double STATLIBS_CALL ChiSquareTest(const double* observed, const double* expected,
                                                int m);

/* ---- Lifetime fits by search (same frame, k = 2) ---- */

/* Gamma, scale *scale and shape *shape: grid search of the censored
 * log-likelihood in four passes of refinement, started from the first
 * first-pass point whose log-likelihood exceeds -inf. Both NaN (and so freq
 * and criterion) when no first-pass point does (every value NaN or -inf) or
 * the largest time is <= 1. */
STATLIBS_API void STATLIBS_CALL GammaFitting(const double* times, const double* status, int n,
                                             double* freq, const double* x, int m, double* scale,
                                             double* shape, double* criterion);
/* Lognormal, *mu and *sigma of ln t: grid search (sigma 0.001..6 by 0.01,
 * mu -20..20 by 0.5), then Newton-Raphson (at most 1001 steps, relative
 * tolerance 1e-6). Both NaN when no grid point beats the first; a singular
 * Hessian ends the Newton phase with the last estimate. Needs t > 0. */
STATLIBS_API void STATLIBS_CALL LognormalFitting(const double* times, const double* status, int n,
                                                 double* freq, const double* x, int m,
                                                 double* mu, double* sigma, double* criterion);
/* Log-logistic, *mu and *sigma of ln t: as LognormalFitting with sigma
 * 0.1..5 by 0.01. */
STATLIBS_API void STATLIBS_CALL LoglogisticFitting(const double* times, const double* status,
                                                   int n, double* freq, const double* x, int m,
                                                   double* mu, double* sigma,
                                                   double* criterion);

/* ---- Two-sample tests (samples in any order) ---- */

/* Exponential-score (Savage) test: returns U, the sum of the scores of the
 * events of the larger sample (sample 1 when count1 >= count2), tied times
 * scored in the order a selection sort leaves them; *probability = Phi(z),
 * z = (U - r_A)/sqrt(V), a lower-tail value. Failed scratch allocation,
 * a negative count or count1 + count2 above 2^30 - 1: returns NaN,
 * *probability unwritten. */
STATLIBS_API double STATLIBS_CALL CoxTest(const double* times1, const double* status1, int count1,
                                          const double* times2, const double* status2, int count2,
                                          double* probability);
/* Gehan's generalized Wilcoxon test: returns W, the sum of the pair scores of
 * sample 1 against sample 2 (+1: the first lifetime is definitely longer);
 * *probability = 1 - Phi(|W|/sqrt(V)), V Mantel's permutation variance, a
 * one-sided upper-tail value. Failed allocation, a negative count or
 * count1 + count2 above 2^31 - 1: returns NaN, *probability unwritten. */
STATLIBS_API double STATLIBS_CALL GehanTest(const double* times1, const double* status1,
                                            int count1, const double* times2,
                                            const double* status2, int count2,
                                            double* probability);

/* ---- Proportional-hazards regression ---- */

/* Cox regression with Breslow ties by Newton-Raphson from beta = 0.
 * covariates: n x p, column-major (covariate k of subject i at i + k*n).
 * beta (p) receives the coefficients, information (p) the diagonal of the
 * observed information of the last pass that formed it, *iterations the
 * number of Newton steps applied. The iteration stops after the step whose
 * starting score g has sum g_k^2 <= 1e-6, so beta lies one step beyond the
 * point where convergence was judged. The test is absolute, so the accuracy
 * of beta depends on the covariates' units: a covariate of spread c has a
 * score of order c and an information of order c^2, and beta_k c keeps the
 * accuracy of the unit-spread fit only for c of about 1 or more (in a
 * sample of 15 with spread 1, beta is within 1e-9 of its converged value;
 * with spread 1e-3 about 1.6e-4 relative; with spread 1e-4 the information
 * falls below the pivot bound, -2). Standardise the covariates (centre them
 * and divide each by its standard deviation) and divide beta_k by the
 * standard deviation to go back.
 * Returns 0 on convergence; -2 when the information matrix is singular (last
 * pivot below 1e-6; beta and *iterations as the last applied step); -3 after
 * 1000 passes without convergence (beta, information and *iterations as the
 * last pass left them); -1 when scratch cannot be allocated (outputs
 * unwritten), or when the inversion's own copy cannot (outputs as for -2).
 * n < 0 or p < 0 also return -1. */
STATLIBS_API int STATLIBS_CALL CoxHazard(const double* times, const double* status,
                                         const double* covariates, double* beta,
                                         double* information, int n, int p, int* iterations);

STATLIBS_END_DECLS

#endif /* LIFEFIT_H */
