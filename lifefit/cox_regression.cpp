// Proportional-hazards (Cox) regression with Breslow's rule for ties, by
// Newton-Raphson on the log partial likelihood from beta = 0.
//
// For every subject i the risk set R_i = {j : t_j >= t_i} enters through
//   s_i = sum w_j,  xbar_i = sum w_j x_j / s_i,
//   A_i / s_i = sum w_j (x_j - xbar_i)(x_j - xbar_i)' / s_i
//             = sum w_j x_j x_j' / s_i - xbar_i xbar_i',
// with w_j = exp(beta'x_j); score g = sum_i status_i (x_i - xbar_i) and
// Hessian H = -sum_i status_i A_i / s_i. Visiting the subjects from the
// largest time down, the risk-set sums of w, w x and w x x' grow by the
// subjects of each distinct time (tied times share one risk set), so after
// one sort a pass costs O(n p^2) instead of the O(n^2 p^2) of summing every
// risk set afresh; the results agree with the direct sums to rounding. The
// covariates are centred first: g and H do not change under a shift of x
// (the shift cancels in x - xbar and multiplies every weight by the same
// factor), and centring keeps the second-moment form from cancelling.
#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "internal.h"
#include "lifefit.h"

namespace {

constexpr double kConvergence = 1e-6;

// Subjects ahead of the one being copied whose values are requested early:
// past the cache the gather is bound by how many reads are in flight.
constexpr int kGatherAhead = 32;

inline void PrefetchRead(const double* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace

namespace lifefit {

int CoxRegression(const double* times, const double* status, const double* covariates,
                  double* beta, double* information, int n, int p, int* iterations,
                  int kMaxPasses) {
  if (n < 0 || p < 0) return STATLIBS_NO_MEMORY;
  const long long np = static_cast<long long>(n) * p;
  const long long pp = static_cast<long long>(p) * p;
  kernel::Scratch<double> g(p);
  kernel::Scratch<double> delta(p);
  kernel::Scratch<double> H(pp);
  kernel::Scratch<double> Hinv(pp);
  kernel::Scratch<double> w(n);
  kernel::Scratch<double> ts(n);
  kernel::Scratch<double> ds(n);
  kernel::Scratch<double> xs(np);
  kernel::Scratch<double> s1(p);
  kernel::Scratch<double> s2(pp);
  kernel::Scratch<double> xbar(p);
  kernel::Scratch<double> v(pp);
  if (!g.ok() || !delta.ok() || !H.ok() || !Hinv.ok() || !w.ok() || !ts.ok() || !ds.ok() ||
      !xs.ok() || !s1.ok() || !s2.ok() || !xbar.ok() || !v.ok())
    return STATLIBS_NO_MEMORY;

  // Subjects from the largest time down, NaN times last, tied times in the
  // order of the observations (a total order, so the risk-set sums run
  // through a tie in the same order whatever the standard library). The
  // times, statuses and centred covariates are copied once into that order,
  // a subject's covariates side by side, so that every Newton pass reads
  // them in sequence: through an index, each pass past the cache would wait
  // on memory for every subject. A stable sort on -t gives the order: equal
  // times (-0 and +0 alike) keep increasing observation index.
  bool nanTime = false;
  {
    kernel::Scratch<KeyedValue> keyed(n);
    kernel::Scratch<KeyedValue> spare(n);
    kernel::Scratch<std::uint32_t> counts(static_cast<long long>(kRadixCountWords));
    if (!keyed.ok() || !spare.ok() || !counts.ok()) return STATLIBS_NO_MEMORY;
    // Times given in order (either way, NaN nowhere) need no sort: the
    // order is the observations', or their ties from the last down, each
    // tie in increasing index.
    bool falling = true;
    bool rising = true;
    for (int i = 1; i < n; ++i) {
      falling = falling && times[i - 1] >= times[i];
      rising = rising && times[i - 1] <= times[i];
    }
    if (n == 1 && std::isnan(times[0])) falling = rising = false;
    if (falling) {
      for (int c = 0; c < n; ++c) keyed[c].element = c;
    } else if (rising) {
      int c = 0;
      for (int b = n; b > 0;) {
        int a = b - 1;
        while (a > 0 && times[a - 1] == times[b - 1]) --a;
        for (int i = a; i < b; ++i) keyed[c++].element = i;
        b = a;
      }
    } else {
      int m = 0;
      for (int i = 0; i < n; ++i) {
        if (!std::isnan(times[i])) keyed[m++] = KeyedValue{-times[i], i};
      }
      nanTime = m < n;
      RadixSortByValue(keyed.get(), spare.get(), m, counts.get());
      for (int i = 0; i < n; ++i) {
        if (std::isnan(times[i])) keyed[m++] = KeyedValue{times[i], i};
      }
    }
    double* mean = s1.get();
    for (int k = 0; k < p; ++k) {
      const double* col = covariates + static_cast<long long>(k) * n;
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += col[i];
      mean[k] = sum / n;
    }
    // One gather per subject, its reads from every input array independent
    // of one another.
    for (int c = 0; c < n; ++c) {
      const int i = keyed[c].element;
      if (c + kGatherAhead < n) {
        const int f = keyed[c + kGatherAhead].element;
        PrefetchRead(times + f);
        PrefetchRead(status + f);
        for (int k = 0; k < p; ++k) PrefetchRead(covariates + f + static_cast<long long>(k) * n);
      }
      ts[c] = times[i];
      ds[c] = status[i];
      double* x = xs.get() + static_cast<long long>(c) * p;
      for (int k = 0; k < p; ++k) x[k] = covariates[i + static_cast<long long>(k) * n] - mean[k];
    }
  }

  for (int k = 0; k < p; ++k) beta[k] = 0.0;
  *iterations = 0;
  int result = STATLIBS_OK;
  for (int pass = 0;; ++pass) {
    if (pass == kMaxPasses) {
      result = STATLIBS_ITERATION_LIMIT;
      break;
    }
    for (int c = 0; c < n; ++c) {
      const double* x = xs.get() + static_cast<long long>(c) * p;
      double eta = 0.0;
      for (int k = 0; k < p; ++k) eta += beta[k] * x[k];
      w[c] = kernel::Exp(eta);
    }
    for (int k = 0; k < p; ++k) g[k] = 0.0;
    for (long long e = 0; e < pp; ++e) H[e] = 0.0;
    if (nanTime) {
      // A subject with a NaN time has an empty risk set: 0/0 everywhere.
      const double nan = std::numeric_limits<double>::quiet_NaN();
      for (int k = 0; k < p; ++k) g[k] = nan;
      for (long long e = 0; e < pp; ++e) H[e] = nan;
    } else {
      double s0 = 0.0;
      for (int k = 0; k < p; ++k) s1[k] = 0.0;
      for (long long e = 0; e < pp; ++e) s2[e] = 0.0;
      for (int a = 0; a < n;) {
        int b = a;
        while (b < n && ts[b] == ts[a]) ++b;
        for (int c = a; c < b; ++c) {
          const double* x = xs.get() + static_cast<long long>(c) * p;
          s0 += w[c];
          for (int k = 0; k < p; ++k) {
            const double wx = w[c] * x[k];
            s1[k] += wx;
            for (int l = 0; l <= k; ++l) s2[k + l * p] += wx * x[l];
          }
        }
        // The subjects of one time share xbar and A / s, formed once.
        for (int k = 0; k < p; ++k) xbar[k] = s1[k] / s0;
        for (int k = 0; k < p; ++k) {
          for (int l = 0; l <= k; ++l) v[k + l * p] = s2[k + l * p] / s0 - xbar[k] * xbar[l];
        }
        for (int c = a; c < b; ++c) {
          const double* x = xs.get() + static_cast<long long>(c) * p;
          const double d = ds[c];
          for (int k = 0; k < p; ++k) g[k] += (x[k] - xbar[k]) * d;
          for (int k = 0; k < p; ++k) {
            for (int l = 0; l <= k; ++l) H[k + l * p] -= v[k + l * p] * d;
          }
        }
        a = b;
      }
      for (int k = 0; k < p; ++k) {
        for (int l = k + 1; l < p; ++l) H[k + l * p] = H[l + k * p];
      }
    }
    const int status_ = kernel::InvertMatrix(H.get(), Hinv.get(), p);
    if (status_ != 0) {
      result = status_;
      break;
    }
    kernel::MatMul(Hinv.get(), g.get(), delta.get(), p, p, 1);
    for (int k = 0; k < p; ++k) beta[k] = beta[k] - delta[k];
    ++*iterations;
    if (!(kernel::SumOfSquares(g.get(), p) > kConvergence)) break;
  }
  for (int k = 0; k < p; ++k) information[k] = -H[k + k * p];
  return result;
}

}  // namespace lifefit

extern "C" {

// At most 1000 Newton passes; the unbounded loop could otherwise run for
// ever on data whose score neither converges nor turns NaN.
STATLIBS_API int STATLIBS_CALL CoxHazard(const double* times, const double* status,
                                         const double* covariates, double* beta,
                                         double* information, int n, int p, int* iterations) {
  return lifefit::CoxRegression(times, status, covariates, beta, information, n, p, iterations,
                                1000);
}

}  // extern "C"
