// Hutcheson's t test for the difference between the entropies of two
// samples: t = |H1 - H2| / sqrt(V1 + V2) with Hutcheson's variances, referred
// to Student's t with the Welch-Satterthwaite degrees of freedom
// (V1 + V2)^2 / (V1^2/N1 + V2^2/N2). Entropies and variances are taken in the
// unit of L and its square, so t and its probability do not depend on L.
#include <cmath>

#include "entropia.h"
#include "internal.h"
#include "kernel/distributions.h"

extern "C" STATLIBS_API void STATLIBS_CALL Hutcheson(const double* p1, int c1, int N1,
                                                     const double* p2, int c2, int N2,
                                                     double L, double* statistic,
                                                     double* probability) {
  double h1, h2;
  const double v1 = entropia::EntropyVariance(p1, c1, N1, L, &h1);
  const double v2 = entropia::EntropyVariance(p2, c2, N2, L, &h2);
  const double v = v1 + v2;
  const double t = std::fabs(h1 - h2) / std::sqrt(v);
  const double df = v * v / (v1 * v1 / N1 + v2 * v2 / N2);
  *statistic = t;
  *probability = kernel::StudentTCdf(df, t);
}
