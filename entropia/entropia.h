/* entropia.h - public C interface of the entropia library: information
 * indices of a distribution of relative frequencies over categories.
 *
 * A distribution is an array p[0..n) of relative frequencies; it is neither
 * normalised nor validated: elements greater than zero contribute, all other
 * elements (zero, negative, NaN) are skipped, but still count in n where n
 * enters a formula. Every natural logarithm is divided by the caller's unit
 * divisor L: L = 1 gives nats, L = ln 2 bits, L = ln 10 decimal digits.
 * Nothing is validated or reported: a zero N, L or Hmax gives the infinity or
 * NaN of the formula. No function allocates memory. */
#ifndef ENTROPIA_H
#define ENTROPIA_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* Shannon entropy H = -sum p_i ln(p_i) / L over the n elements of p greater
 * than zero; -0.0 when there is none. */
STATLIBS_API double STATLIBS_CALL Entropy(const double* p, int n, double L);

/* Sampling variance of the entropy of p[0..n) estimated from N observations
 * (Hutcheson's approximation), in the squared unit of H:
 * (S2 - S1^2)/N + (n - 1)/(2 N^2 L^2), with S1 = sum p_i l_i,
 * S2 = sum p_i l_i^2, l_i = ln(p_i)/L over the elements greater than zero. */
STATLIBS_API double STATLIBS_CALL DispersionEntropy(const double* p, int n, int N, double L);

/* Hutcheson's t test for the difference of the entropies of two samples:
 * p1[0..c1) from N1 observations and p2[0..c2) from N2 observations.
 * Writes *statistic = |H1 - H2| / sqrt(V1 + V2) (V the variances of
 * DispersionEntropy) and *probability = lower-tail Student t probability of
 * the statistic with the Welch-Satterthwaite degrees of freedom
 * (V1 + V2)^2 / (V1^2/N1 + V2^2/N2); the two-sided p-value is
 * 2 (1 - *probability). Neither output depends on L. */
STATLIBS_API void STATLIBS_CALL Hutcheson(const double* p1, int c1, int N1, const double* p2,
                                          int c2, int N2, double L, double* statistic,
                                          double* probability);

/* Maximum entropy over S categories, ln(S)/L (the entropy of the uniform
 * distribution). */
STATLIBS_API double STATLIBS_CALL MaxEntropy(int S, double L);

/* Relative entropy H/Hmax. Note the order: maximum first. */
STATLIBS_API double STATLIBS_CALL RelEntropy(double Hmax, double H);

/* Surplus (redundancy) in percent, (1 - H/Hmax)*100. */
STATLIBS_API double STATLIBS_CALL Surplus(double Hmax, double H);

/* Organisation Hmax - H. */
STATLIBS_API double STATLIBS_CALL Organization(double Hmax, double H);

STATLIBS_END_DECLS

#endif /* ENTROPIA_H */
