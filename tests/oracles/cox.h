// Plain transcriptions of the proportional-hazards fit that CoxHazard is held
// against (lifefit tests only).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "lifefit.h"

namespace oracle {

// Two Newton-Raphson fits of the proportional-hazards partial likelihood, from times t, event
// weights s and column-major covariates X. CoxThroughIndex sorts an index by time and builds each
// risk set's sums in one running sweep per pass, returning a CoxFit. DirectCox rescans all n
// subjects for every subject, twice per pass, and writes through its reference and pointer
// arguments. Both start at beta zero, test the score after taking the step, and hand back a
// nonzero status from kernel::InvertMatrix.
struct CoxFit {
  int status = 0;
  int iterations = 0;
  std::vector<double> beta, info;
};

// Transcribes the risk-set fit as first written: subjects visited in time
// order through a sorted index (largest time first, NaN last, ties by
// observation index), reading the column-major covariates in place; at most
// maxPasses Newton steps.
inline CoxFit CoxThroughIndex(const std::vector<double>& t, const std::vector<double>& s,
                              const std::vector<double>& X, int n, int p, int maxPasses) {
  CoxFit fit;
  fit.beta.assign(p, 0.0);
  fit.info.assign(p, 0.0);
  std::vector<double> g(p), delta(p), H(p * p), Hinv(p * p), w(n), xc(X.size()), s1(p),
      s2(p * p), xbar(p);
  std::vector<int> order(n);
  bool nanTime = false;
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    nanTime = nanTime || std::isnan(t[i]);
  }
  std::sort(order.begin(), order.end(), [&t](int a, int b) {
    const double ta = t[a], tb = t[b];
    const bool na = std::isnan(ta), nb = std::isnan(tb);
    // Every comparison with NaN is false, so NaN times need their own branch to keep this a strict
    // weak ordering, which std::sort requires.
    if (na || nb) return na == nb ? a < b : nb;
    return ta > tb || (ta == tb && a < b);
  });
  for (int k = 0; k < p; ++k) {
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += X[i + k * n];
    mean /= n;
    // Centring multiplies every weight by one common factor, which cancels in s1 / s0, so beta
    // keeps its meaning.
    for (int i = 0; i < n; ++i) xc[i + k * n] = X[i + k * n] - mean;
  }
  auto x = [&](int i, int k) { return xc[i + k * n]; };
  std::vector<double>& beta = fit.beta;
  for (int pass = 0;; ++pass) {
    // A fit that converges on its last allowed pass breaks out below before reaching this test, so
    // it keeps status 0.
    if (pass == maxPasses) {
      fit.status = STATLIBS_ITERATION_LIMIT;
      break;
    }
    for (int j = 0; j < n; ++j) {
      double eta = 0.0;
      for (int k = 0; k < p; ++k) eta += beta[k] * x(j, k);
      w[j] = kernel::Exp(eta);
    }
    std::fill(g.begin(), g.end(), 0.0);
    std::fill(H.begin(), H.end(), 0.0);
    // The sweep must be skipped here: NaN != NaN would leave b equal to a, and the loop would
    // never advance.
    if (nanTime) {
      std::fill(g.begin(), g.end(), std::numeric_limits<double>::quiet_NaN());
      std::fill(H.begin(), H.end(), std::numeric_limits<double>::quiet_NaN());
    } else {
      double s0 = 0.0;
      std::fill(s1.begin(), s1.end(), 0.0);
      std::fill(s2.begin(), s2.end(), 0.0);
      for (int a = 0; a < n;) {
        int b = a;
        while (b < n && t[order[b]] == t[order[a]]) ++b;
        // The whole tied block joins the sums before any member is scored, so tied subjects share
        // one risk set. With times 5, 3, 3, 1, both 3s see three weights in s0. The sums carry
        // over between blocks because times descend.
        for (int c = a; c < b; ++c) {
          const int j = order[c];
          s0 += w[j];
          for (int k = 0; k < p; ++k) {
            const double wx = w[j] * x(j, k);
            s1[k] += wx;
            for (int l = 0; l <= k; ++l) s2[k + l * p] += wx * x(j, l);
          }
        }
        for (int k = 0; k < p; ++k) xbar[k] = s1[k] / s0;
        for (int c = a; c < b; ++c) {
          const int i = order[c];
          const double d = s[i];
          for (int k = 0; k < p; ++k) g[k] += (x(i, k) - xbar[k]) * d;
          // H is the second derivative of the log-likelihood, hence the minus sign; only l <= k is
          // filled, then mirrored below.
          for (int k = 0; k < p; ++k)
            for (int l = 0; l <= k; ++l) H[k + l * p] -= (s2[k + l * p] / s0 - xbar[k] * xbar[l]) * d;
        }
        a = b;
      }
      for (int k = 0; k < p; ++k)
        for (int l = k + 1; l < p; ++l) H[k + l * p] = H[l + k * p];
    }
    const int st = kernel::InvertMatrix(H.data(), Hinv.data(), p);
    if (st != 0) {
      fit.status = st;
      break;
    }
    kernel::MatMul(Hinv.data(), g.data(), delta.data(), p, p, 1);
    for (int k = 0; k < p; ++k) beta[k] = beta[k] - delta[k];
    ++fit.iterations;
    // The negated comparison also ends the loop when the score is NaN.
    if (!(kernel::SumOfSquares(g.data(), p) > 1e-6)) break;
  }
  // H was formed before the last step, so info belongs to the previous beta.
  for (int k = 0; k < p; ++k) fit.info[k] = -H[k + k * p];
  return fit;
}

// Transcribes the Newton-Raphson fit with the score and information summed
// over every pair of subjects (weight w_j when t_j >= t_i), covariates
// uncentred, no cap on the passes.
inline int DirectCox(const std::vector<double>& t, const std::vector<double>& s,
                     const std::vector<double>& X, int n, int p, std::vector<double>& beta,
                     std::vector<double>& info, int* iterations) {
  beta.assign(p, 0.0);
  info.assign(p, 0.0);
  *iterations = 0;
  std::vector<double> w(n), xbar(n * p), g(p), H(p * p), Hinv(p * p), delta(p);
  for (;;) {
    for (int j = 0; j < n; ++j) {
      double eta = 0;
      for (int k = 0; k < p; ++k) eta += beta[k] * X[j + k * n];
      w[j] = kernel::Exp(eta);
    }
    for (int i = 0; i < n; ++i) {
      double si = 0;
      std::vector<double> acc(p, 0.0);
      for (int j = 0; j < n; ++j) {
        // Subject i is in its own risk set unless its time is NaN; then si is 0 and xbar becomes
        // 0/0, NaN.
        const double e = t[j] >= t[i] ? w[j] : 0.0;
        for (int k = 0; k < p; ++k) acc[k] += e * X[j + k * n];
        si += e;
      }
      for (int k = 0; k < p; ++k) xbar[i + k * n] = acc[k] / si;
    }
    for (int k = 0; k < p; ++k) {
      g[k] = 0;
      for (int i = 0; i < n; ++i) g[k] += (X[i + k * n] - xbar[i + k * n]) * s[i];
    }
    std::fill(H.begin(), H.end(), 0.0);
    for (int i = 0; i < n; ++i) {
      std::vector<double> A(p * p, 0.0), q(p), qq(p * p);
      double si = 0;
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < p; ++k) q[k] = X[j + k * n] - xbar[i + k * n];
        kernel::MatMulABt(q.data(), q.data(), qq.data(), p, 1, p);
        const double e = t[j] >= t[i] ? w[j] : 0.0;
        for (int a = 0; a < p * p; ++a) A[a] += e * qq[a];
        si += e;
      }
      // A / si is the weighted covariance about the risk-set mean, algebraically the s2 / s0 -
      // xbar xbar' of the sweep.
      for (int a = 0; a < p * p; ++a) H[a] -= (A[a] / si) * s[i];
    }
    const int st = kernel::InvertMatrix(H.data(), Hinv.data(), p);
    // Set before the status test, so info is filled even when the inversion fails.
    for (int k = 0; k < p; ++k) info[k] = -H[k + k * p];
    if (st != 0) return st;
    kernel::MatMul(Hinv.data(), g.data(), delta.data(), p, p, 1);
    for (int k = 0; k < p; ++k) beta[k] -= delta[k];
    ++*iterations;
    if (!(kernel::SumOfSquares(g.data(), p) > 1e-6)) return 0;
  }
}

}  // namespace oracle
