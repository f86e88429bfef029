// Classification of one observation with a fitted discriminant model.
//
// LDAClass compares log-densities l_i = -q_i/2 - ln(root determinant_i)
// rather than the densities exp(-q_i/2)/root determinant_i: far from every
// group the densities all underflow to 0, which would leave the choice to
// the first group and the posterior 0/0. With the largest log-density
// subtracted before exponentiating, the choice and (to rounding) the
// posterior are those of the densities wherever these do not underflow, and
// an outlier at any finite distance gets its nearest group in the metric of
// the model and a posterior in (0, 1].
#include <cmath>

#include "fitmodels.h"
#include "internal.h"
#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"

using kernel::Scratch;

extern "C" int STATLIBS_CALL FDAClass(const double* x, const double* functions, int p, int g,
                                      int* group, double* posterior) {
  if (g < 1) return -2;
  Scratch<double> scores(g), guard(p);  // guard: a negative p fails like any count
  if (!scores.ok() || !guard.ok()) return -1;

  const long long stride = static_cast<long long>(p) + 1;
  for (long long l = 0; l < g; ++l) {
    const double* block = functions + l * stride;
    double s = block[0];
    for (long long k = 0; k < p; ++k) s += block[1 + k] * x[k];
    scores[l] = s;
  }
  int best = 0;
  for (int l = 1; l < g; ++l) {
    if (scores[l] > scores[best]) best = l;
  }
  double sum = 0.0;
  for (int l = 0; l < g; ++l) sum += kernel::Exp(scores[l] - scores[best]);
  *group = best + 1;
  *posterior = 1.0 / sum;
  return 0;
}

extern "C" int STATLIBS_CALL CDAClass(const double* x, const double* centroids,
                                      const double* functions, int p, int g, int* group) {
  if (g < 1) return -2;
  Scratch<double> z(p);
  if (!z.ok()) return -1;

  const long long ld = p;
  for (long long j = 0; j < p; ++j) {
    const double* block = functions + j * (ld + 1);
    double s = block[0];
    for (long long k = 0; k < p; ++k) s += block[1 + k] * x[k];
    z[j] = s;
  }
  int best = 0;
  double nearest = kernel::EuclideanDistance(z.get(), centroids, p);
  for (long long k = 1; k < g; ++k) {
    const double distance = kernel::EuclideanDistance(z.get(), centroids + k * ld, p);
    if (distance < nearest) {
      nearest = distance;
      best = static_cast<int>(k);
    }
  }
  *group = best + 1;
  return 0;
}

extern "C" int STATLIBS_CALL LDAClass(const double* x, const double* covariances,
                                      const double* means, const double* rootDeterminants,
                                      int p, int g, int* group, double* posterior) {
  if (g < 1) return -2;
  Scratch<double> logDensity(g), inverse(p, p), work(p, p), d(p), v(p);
  if (!logDensity.ok() || !inverse.ok() || !work.ok() || !d.ok() || !v.ok()) return -1;

  const long long ld = p, pp = ld * p;
  for (long long i = 0; i < g; ++i) {
    const int status = fitmodels::InvertWith(covariances + i * pp, inverse.get(), work.get(), p);
    if (status != 0) return status;
    for (long long k = 0; k < p; ++k) d[k] = x[k] - means[k + i * ld];
    double q = 0.0;
    kernel::MatMul(inverse.get(), d.get(), v.get(), p, p, 1);
    kernel::MatMulAtB(d.get(), v.get(), &q, 1, p, 1);
    logDensity[i] = -0.5 * q - kernel::Log(rootDeterminants[i]);
  }
  int best = 0;
  kernel::ArgMax(logDensity.get(), g, &best);
  double sum = 0.0;
  for (long long i = 0; i < g; ++i) sum += kernel::Exp(logDensity[i] - logDensity[best]);
  *group = best + 1;
  *posterior = 1.0 / sum;
  return 0;
}
