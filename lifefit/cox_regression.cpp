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
// subjects of each distinct time (tied times share one risk set), so a pass
// costs O(n log n + n p^2) instead of the O(n^2 p^2) of summing every risk
// set afresh; the results agree with the direct sums to rounding. The
// covariates are centred first: g and H do not change under a shift of x
// (the shift cancels in x - xbar and multiplies every weight by the same
// factor), and centring keeps the second-moment form from cancelling.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "internal.h"
#include "lifefit.h"

namespace {

constexpr double kConvergence = 1e-6;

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
  kernel::Scratch<double> xc(np);
  kernel::Scratch<int> order(n);
  kernel::Scratch<double> s1(p);
  kernel::Scratch<double> s2(pp);
  kernel::Scratch<double> xbar(p);
  if (!g.ok() || !delta.ok() || !H.ok() || !Hinv.ok() || !w.ok() || !xc.ok() || !order.ok() ||
      !s1.ok() || !s2.ok() || !xbar.ok())
    return STATLIBS_NO_MEMORY;

  bool nanTime = false;
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    nanTime = nanTime || std::isnan(times[i]);
  }
  // Largest time first, NaN times last, tied times in the order of the
  // observations: the risk-set sums run through a tie in that order, so a
  // total order gives the same sums whatever the standard library's sort.
  std::sort(order.get(), order.get() + n, [times](int a, int b) {
    const double ta = times[a], tb = times[b];
    const bool na = std::isnan(ta), nb = std::isnan(tb);
    if (na || nb) return na == nb ? a < b : nb;
    return ta > tb || (ta == tb && a < b);
  });
  for (int k = 0; k < p; ++k) {
    const double* col = covariates + static_cast<long long>(k) * n;
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += col[i];
    mean /= n;
    double* out = xc.get() + static_cast<long long>(k) * n;
    for (int i = 0; i < n; ++i) out[i] = col[i] - mean;
  }
  auto X = [&](int i, int k) { return xc[i + static_cast<long long>(k) * n]; };

  for (int k = 0; k < p; ++k) beta[k] = 0.0;
  *iterations = 0;
  int result = STATLIBS_OK;
  for (int pass = 0;; ++pass) {
    if (pass == kMaxPasses) {
      result = STATLIBS_ITERATION_LIMIT;
      break;
    }
    for (int j = 0; j < n; ++j) {
      double eta = 0.0;
      for (int k = 0; k < p; ++k) eta += beta[k] * X(j, k);
      w[j] = kernel::Exp(eta);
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
        while (b < n && times[order[b]] == times[order[a]]) ++b;
        for (int c = a; c < b; ++c) {
          const int j = order[c];
          s0 += w[j];
          for (int k = 0; k < p; ++k) {
            const double wx = w[j] * X(j, k);
            s1[k] += wx;
            for (int l = 0; l <= k; ++l) s2[k + l * p] += wx * X(j, l);
          }
        }
        for (int k = 0; k < p; ++k) xbar[k] = s1[k] / s0;
        for (int c = a; c < b; ++c) {
          const int i = order[c];
          const double d = status[i];
          for (int k = 0; k < p; ++k) g[k] += (X(i, k) - xbar[k]) * d;
          for (int k = 0; k < p; ++k) {
            for (int l = 0; l <= k; ++l) {
              H[k + l * p] -= (s2[k + l * p] / s0 - xbar[k] * xbar[l]) * d;
            }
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
