/* fitmodels.h - public C interface of the fitmodels library: least squares
 * with the null moments of the Durbin-Watson statistic, Poisson, logistic and
 * probit regression, and discriminant analysis (fit, then classify).
 *
 * Layouts (all matrices column-major, element (i, j) of an r-row matrix at
 * i + j*r):
 *   - design / data matrix: one row per observation, one column per
 *     variable (observation t, variable j at t + j*rows);
 *   - groups: sizes[0..g-1] and indices[0..N-1], N = sum of the sizes, the
 *     1-based data rows of group 0 first, then those of group 1, ...;
 *     rows not listed are ignored;
 *   - function array (FDA, CDA): consecutive blocks of p + 1 doubles, block
 *     k = (constant c_k, coefficients a_k1 ... a_kp); score c_k + sum a_kj x_j;
 *   - group means (LDA): p x g, mean of variable j in group k at j + k*p;
 *   - covariances (LDA): g blocks of p x p, block k at k*p*p;
 *   - canonical centroids (CDA): value of function l for group k at k*p + l.
 * The arrays a fit writes are handed unchanged to its classifier:
 *   FDA -> FDAClass, LDA -> LDAClass, CDA -> CDAClass.
 *
 * Matrix inversion (of X'X, of the GLM Hessian, of the pooled and the group
 * covariance matrices) is Gaussian elimination with partial pivoting whose
 * last pivot must reach 1e-6 in magnitude. The tolerance is ABSOLUTE: badly
 * scaled designs (for instance a column of ones next to regressors in the
 * thousands, or data measured on a very small scale) can fail it or pass it
 * for the wrong reason, and are best centred or scaled by the caller.
 *
 * Statuses: 0 success; -1 a scratch allocation failed (as does scratch sized
 * by a negative count): every scratch block is released and no output is
 * written; -2 a
 * matrix is singular or not positive definite for the purpose (see each
 * export); -3 iteration limit. Counts are otherwise trusted: arrays must have
 * the lengths given here. No input makes an export crash or hang; inputs
 * outside a formula's domain give NaN or infinite results or status -2.
 * NaN in the data: a NaN response makes LinearRegression's coefficients NaN
 * (status 0; the inverse, leverages and rootDiagonal depend on x alone); a
 * NaN in x, and a NaN response of a GLM, give -2; a NaN in an observation
 * that a discriminant fit reads gives -2; a NaN in the observation of a
 * classifier gives group 1 (no comparison with a NaN score holds) and, where
 * there is one, a NaN posterior, with status 0. */
#ifndef FITMODELS_H
#define FITMODELS_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* ---- Least squares and Durbin-Watson moments ---------------------------- */

/* Least-squares fit of y (n) on x (n x p; no intercept is added). Writes
 * coefficients (p) b = (X'X)^-1 X'y, inverse (p x p) (X'X)^-1, leverages (n)
 * the diagonal h_tt of the hat matrix X (X'X)^-1 X', and rootDiagonal (p)
 * sqrt((X'X)^-1_jj), the standard error of b_j per unit residual standard
 * deviation. Returns 0, -1, or -2 when X'X fails the inversion (then inverse
 * may hold partial results and nothing else is written). Needs O(p^2)
 * scratch: the n x n hat matrix is never formed. */
STATLIBS_API int STATLIBS_CALL LinearRegression(const double* y, const double* x,
                                                double* coefficients, int p, int n,
                                                double* inverse, double* leverages,
                                                double* rootDiagonal);

/* Null mean and variance of the Durbin-Watson statistic d = e'Ae / e'e for
 * the residuals e of a regression on x (T x k), A the T x T first-difference
 * matrix (diagonal 1, 2, ..., 2, 1; off-diagonals -1). With P = tr(MA) and
 * Q = tr((MA)^2), M = I - X(X'X)^-1 X', and nu = T - k - 1:
 *   *mean = P / nu,  *variance = 2 (Q - P^2/nu) / (nu (nu + 2)).
 * Note the divisor nu = T - k - 1: the exact null mean of d is P / (T - k),
 * so *mean exceeds it by the factor (T - k)/(T - k - 1). Needs T > k + 1:
 * T = k + 1 (nu = 0) gives infinite or NaN moments with status 0; T <= k
 * (no residual degrees of freedom: M = 0, or X'X singular) returns -2 with
 * nothing written. Returns 0, -1, or -2 when T <= k or X'X fails the
 * inversion (nothing written). O(T k^2) time, O(k^2) scratch. */
STATLIBS_API int STATLIBS_CALL DurbinWatsonBetaPars(const double* x, int k, int T, double* mean,
                                                    double* variance);

/* ---- Poisson, logistic and probit regression ---------------------------- */

/* Maximum likelihood by Newton-Raphson on the observed Hessian, from beta = 0,
 * for y (n) on x (n x p; no intercept is added). *iterations holds the
 * maximum number of iterations on entry.
 *   Poisson (log link): mu = exp(eta); logistic: mu = 1/(1 + exp(-eta));
 *   probit: mu = Phi(eta).
 * Convergence: from the second iteration on, when the Newton step D satisfies
 * |D| / |beta| <= 1e-6 (Euclidean norms), or |D| = 0: while beta is still
 * exactly 0 (the ratio 0/0 or infinite) the test passes only for a step of
 * norm 0 (beta = 0 is then the exact solution). The step of the converging
 * iteration is not applied.
 * On status 0: coefficients (p) beta, variances (p) the diagonal of the
 * inverse observed information at beta, *iterations the iteration at which
 * convergence was found.
 * Otherwise: -1 (nothing written); -2 when the Hessian fails the inversion
 * (for instance under complete separation) or the score, Hessian or step is
 * not finite (NaN input, or exp(eta) overflowing in the Poisson model);
 * -3 when the limit is reached (at once, with beta = 0, for a maximum <= 0).
 * On -2 and -3, coefficients hold the last iterate, variances the last
 * computed step (unwritten if none), *iterations is unchanged.
 * Responses: counts for Poisson; 0/1 or proportions in [0, 1] for logistic
 * and probit (the binomial log-likelihood y ln mu + (1 - y) ln(1 - mu)).
 * The probit weight is the observed information of that log-likelihood,
 * y l1 (l1 + eta) + (1 - y) l0 (l0 - eta) with l1 = phi/mu and
 * l0 = phi/(1 - mu), which for y = 0 and y = 1 is h (h + eta), h the score
 * factor phi (y - mu)/(mu (1 - mu)).
 * Limits: in the logistic model exp(-eta) overflowing gives mu = 0 exactly,
 * the correct limit. In the probit model, where Phi(eta) is exactly 0 or 1
 * the score factor and the weight are replaced by their limits through the
 * Mills ratio R = (1 - Phi(a))/phi(a), a = |eta|: for Phi = 1, l1 = phi(eta)
 * and l0 = 1/R(eta), h = y phi(eta) - (1 - y)/R(eta); for Phi = 0,
 * l1 = 1/R(-eta) and l0 = phi(eta), h = y/R(-eta) - (1 - y) phi(eta); the
 * weight is evaluated without cancellation. */
STATLIBS_API int STATLIBS_CALL PoissonRegression(const double* y, const double* x,
                                                 double* coefficients, int p, int n,
                                                 int* iterations, double* variances);
STATLIBS_API int STATLIBS_CALL LogisticRegression(const double* y, const double* x,
                                                  double* coefficients, int p, int n,
                                                  int* iterations, double* variances);
STATLIBS_API int STATLIBS_CALL ProbitRegression(const double* y, const double* x,
                                                double* coefficients, int p, int n,
                                                int* iterations, double* variances);

/* ---- Discriminant analysis: fitting ------------------------------------ */
/* data: rows x p; sizes (g) and indices (N) describe the groups (see above).
 * Every group needs at least two observations (LDA: more than p). A group
 * size below 1 gives -2 before anything is read or written; a group of one
 * observation, or an index outside 1 ... rows (read as an observation missing
 * in every variable), gives NaN scatter and so -2 from the inversion or the
 * determinant test. */

/* Fisher's linear classification functions from the pooled within-group
 * covariance S (divisor N - g): into functions ((p + 1) x g), block l =
 * (-m_l' S^-1 m_l / 2, S^-1 m_l), m_l the mean of group l; no priors.
 * Returns 0, -1, or -2 when S fails the inversion (nothing written). */
STATLIBS_API int STATLIBS_CALL FDA(const double* data, int rows, int p, const int* sizes, int g,
                                   const int* indices, double* functions);

/* One normal model per group: covariances (g x p x p) the sample covariance
 * of each group (divisor n_k - 1), means (p x g) its means, rootDeterminants
 * (g) the square root of each covariance determinant. Returns 0, -1 (nothing
 * written) or -2 when the determinant of group k is not above 1e-6 (an
 * absolute threshold): groups before k are complete, group k has its means
 * and covariance and rootDeterminants[k] holds the raw determinant; later
 * groups are not written. */
STATLIBS_API int STATLIBS_CALL LDA(const double* data, int rows, int p, const int* sizes, int g,
                                   const int* indices, double* covariances, double* means,
                                   double* rootDeterminants);

/* Canonical discriminant functions: the generalized eigenproblem B v = l W v
 * of the between-group scatter B (total scatter minus W) and the within-group
 * scatter W. functions ((p + 1) x p) receives all p functions in decreasing
 * order of eigenvalue (selection sort by swaps: position j takes the first
 * largest of the eigenvalues j ... p-1, so equal eigenvalues need not keep
 * the solver's order), coefficients scaled to unit pooled within-group variance, constants such
 * that the unweighted mean of the group means scores 0 on every function;
 * centroids (p x g) the group means in canonical space. Returns 0, -1, or the
 * eigen-solver's status (-2 when W is not positive definite or a final pivot
 * is below 1e-6; -3 rotation cap); on any failure nothing is written. */
STATLIBS_API int STATLIBS_CALL CDA(const double* data, int rows, int p, const int* sizes, int g,
                                   const int* indices, double* functions, double* centroids);

/* ---- Discriminant analysis: classification ----------------------------- */
/* x (p) is one observation; *group receives the chosen group, 1 ... g, the
 * lowest-numbered among equals; posteriors assume equal priors. g < 1 (no
 * group to choose): -2, nothing written. */

/* Largest score of the FDA functions ((p + 1) x g); *posterior its softmax
 * weight 1 / sum_l exp(s_l - s_max). Returns 0, -1 or -2 (g < 1). */
STATLIBS_API int STATLIBS_CALL FDAClass(const double* x, const double* functions, int p, int g,
                                        int* group, double* posterior);

/* Nearest centroid (Euclidean, in canonical space) of the CDA model
 * (centroids p x g, functions (p + 1) x p). Returns 0, -1 or -2 (g < 1). */
STATLIBS_API int STATLIBS_CALL CDAClass(const double* x, const double* centroids,
                                        const double* functions, int p, int g, int* group);

/* Largest normal density of the LDA model (covariances g x p x p, means
 * p x g, rootDeterminants g), compared as log-densities -q_i/2 - ln rootdet_i
 * (q_i the squared Mahalanobis distance to group i) so that an observation
 * far from every group still gets the right group; *posterior =
 * 1 / sum_i exp(l_i - l_max), in (0, 1] (NaN only when a quadratic form is
 * NaN or infinite, or a root determinant is not positive). Returns 0, -1,
 * or -2 when a covariance block fails the inversion or g < 1 (nothing
 * written). */
STATLIBS_API int STATLIBS_CALL LDAClass(const double* x, const double* covariances,
                                        const double* means, const double* rootDeterminants,
                                        int p, int g, int* group, double* posterior);

STATLIBS_END_DECLS

#endif /* FITMODELS_H */
