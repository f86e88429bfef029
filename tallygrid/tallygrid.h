/* tallygrid.h - public C interface of the tallygrid library: two-way
 * contingency tables.
 *
 * A table is R rows x C columns of doubles (counts), column-major: cell
 * (i, j) lies at index i + j*R. Every export takes the table first, then R
 * and C (or k for a square k x k table). Inputs are not validated; a scratch
 * allocation that fails makes a double-returning export return NaN and leaves
 * every output unwritten.
 *
 * A NaN cell makes its row and column totals and N NaN, and with them every
 * expected count: the statistics that skip cells whose E is 0 or NaN skip
 * every cell, so ChiSquare, LikelihoodRatio and CressieRead return 0.0,
 * Zelterman R*C and PearsonX writes X^2 = 0.0; Hellinger, Haberman,
 * SimonoffTsai, the association measures, FreemanHaltonMC and GailMantel
 * return NaN. In a square table a NaN off-diagonal cell makes BowkerTest NaN
 * (the diagonal takes no part in it), and StuartMaxwellTest and BhapkarTest
 * return 0.0 (their matrix counts as singular). */
#ifndef TALLYGRID_H
#define TALLYGRID_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* ---- Divergence from independence (expected counts E = r_i*c_j/N) ---- */

/* Pearson's X^2 = sum (O - E)^2 / E over cells with E != 0. */
STATLIBS_API double STATLIBS_CALL ChiSquare(const double* table, int R, int C);
/* Likelihood-ratio G^2 = 2 sum O ln(O/E) over cells with E != 0 and O != 0. */
STATLIBS_API double STATLIBS_CALL LikelihoodRatio(const double* table, int R, int C);
/* Cressie-Read power divergence 2/(lambda(lambda+1)) sum O((O/E)^lambda - 1),
 * cells with E != 0 and O != 0; lambda = 0 or -1 divide by zero. */
STATLIBS_API double STATLIBS_CALL CressieRead(const double* table, int R, int C, double lambda);
/* Blended weight Hellinger distance sum ((O - E)/(w sqrt O + (1 - w) sqrt E))^2
 * over every cell (w = 0 gives X^2, w = 1 Neyman's statistic). */
STATLIBS_API double STATLIBS_CALL Hellinger(const double* table, int R, int C, double w);
/* Haberman's statistic (sum 1/E - K^2/N) / sqrt(32 (K - 1)), K = R*C, every cell. */
STATLIBS_API double STATLIBS_CALL Haberman(const double* table, int R, int C);
/* Zelterman's statistic R*C + sum ((O - E)^2 - O)/E over cells with E != 0. */
STATLIBS_API double STATLIBS_CALL Zelterman(const double* table, int R, int C);
/* Simonoff-Tsai statistic sqrt(q/X^2) * sum |O - E|^3/E^2 / X^2 / 3, q the upper
 * 5 % chi-square point on (R-1)(C-1) degrees of freedom; NaN when R or C is 1. */
STATLIBS_API double STATLIBS_CALL SimonoffTsai(const double* table, int R, int C);

/* ---- Association measures ---- */

/* Contingency coefficient sqrt(X^2/(X^2 + N)); *chiSquare receives X^2. */
STATLIBS_API double STATLIBS_CALL PearsonX(const double* table, int R, int C, double* chiSquare);
/* Cramer's V = sqrt(X^2/(m - 1)/N), m = min(R, C); *factor receives 1/((m - 1) N). */
STATLIBS_API double STATLIBS_CALL Cramer(const double* table, int R, int C, double* factor);
/* Kendall's tau_b over ordered rows and columns; *variance receives
 * (4N + 10)/(9N(N - 1)), its variance under independence without ties. */
STATLIBS_API double STATLIBS_CALL Kendall(const double* table, int R, int C, double* variance);
/* Somers' d: *dColumnsGivenRows with the row variable independent,
 * *dRowsGivenColumns with the column variable independent. */
STATLIBS_API void STATLIBS_CALL Somers(const double* table, int R, int C, double* dColumnsGivenRows,
                                       double* dRowsGivenColumns);

/* ---- Symmetry of a square k x k table ---- */

/* Bowker's statistic sum_{i<j} (O_ij - O_ji)^2/(O_ij + O_ji), k(k-1)/2 degrees of
 * freedom; NaN when an off-diagonal pair is empty. */
STATLIBS_API double STATLIBS_CALL BowkerTest(const double* table, int k);
/* Stuart-Maxwell marginal homogeneity statistic d'V^-1 d, k - 1 degrees of freedom;
 * 0 for k < 2 and when V (on counts) is singular: the last pivot of its
 * elimination below 1e-6 in magnitude. */
STATLIBS_API double STATLIBS_CALL StuartMaxwellTest(const double* table, int k);
/* Bhapkar's marginal homogeneity statistic N d'W^-1 d on proportions, k - 1
 * degrees of freedom; 0 for k < 2 and when W is singular: the last pivot of
 * the elimination of 2^s W below 1e-6 in magnitude, 2^s the power of two that
 * brings W's largest diagonal element into [1, 2) when it is below 1 (s = 0
 * otherwise). */
STATLIBS_API double STATLIBS_CALL BhapkarTest(const double* table, int k);

/* ---- Exact test and reference set ---- */

/* Monte Carlo p-value of the Freeman-Halton exact test: of floor(B) random tables
 * with the table's margins (cells truncated to integers), the number at most as
 * probable as the table (relative tolerance 1e-7), divided by B; deterministic
 * (fixed seed). NaN for B = 0, for B NaN or at least 2^53, for a cell that is
 * not finite or whose integer part is negative, for margins beyond 32 bits, and
 * for a total N beyond 2^22 = 4194304 (the table of N + 1 log-factorials is
 * not built beyond it, so the cost follows B, not the size of the counts). */
STATLIBS_API double STATLIBS_CALL FreemanHaltonMC(const double* table, int R, int C, double B);
/* Gail-Mantel approximation of the number of tables with the table's margins,
 * rounded up to a whole number; 1 for a single row or column. Log-factorials of
 * margins below 2^16 are running sums of logarithms; from 2^16 on, Stirling's
 * series, which agrees with the running sum within that sum's own rounding
 * error, so the cost does not depend on the size of the counts. Where a factor
 * of the approximation D = sqrt(s) e^M e^(-Q/2) G overflows or underflows, D
 * is formed from ln D: +inf only when ln D exceeds ln(largest double), about
 * 709.78, and at least 1 otherwise. NaN where the log-factorials' rounding
 * leaves ln G uncertain by more than 0.1 (E = 2^-51 sum_i (ln(s + a_i - 1)! +
 * ln a_i!) > 0.1, a_i the long margins, s the shorter side: from margins of
 * about 10^12 in small tables) and ln D - E does not exceed ln(largest
 * double); NaN also where a margin is not finite or the margins are all 0. */
STATLIBS_API double STATLIBS_CALL GailMantel(const double* table, int R, int C);

STATLIBS_END_DECLS

#endif /* TALLYGRID_H */
