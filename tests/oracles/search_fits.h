// Plain transcriptions of the searched lifetime fits that the pruned grid
// searches are held against bit for bit.
#pragma once

#include <cmath>
#include <vector>

#include "kernel/distributions.h"
#include "kernel/elementary.h"

namespace oracle {

// Transcribes the lognormal or log-logistic grid search as the literal scan
// of every grid point in order, strict improvement, from the censored
// log-likelihood as first written.
inline double LocationScaleScan(bool lognormal, const std::vector<double>& t,
                                const std::vector<double>& s, double* muOut, double* sigmaOut) {
  const int n = static_cast<int>(t.size());
  std::vector<double> y(n);
  double D = 0;
  for (int i = 0; i < n; ++i) {
    y[i] = kernel::Log(t[i]);
    D += s[i];
  }
  auto L = [&](double mu, double sigma) {
    double e = 0, c = 0;
    if (lognormal) {
      for (int i = 0; i < n; ++i) {
        const double z = (y[i] - mu) / sigma;
        e += s[i] * (z * z);
      }
      for (int i = 0; i < n; ++i) {
        const double z = (y[i] - mu) / sigma;
        double S = 1.0 - kernel::NormalCdf(z);
        if (!(S > 0.0)) S = 1e-6;
        c += kernel::Log(S) * (1.0 - s[i]);
      }
      return (-D * kernel::Log(sigma) - 0.5 * e) + c;
    }
    for (int i = 0; i < n; ++i) {
      const double z = (y[i] - mu) / sigma;
      e += s[i] * (z - 2.0 * kernel::Log(kernel::Exp(z) + 1.0));
    }
    for (int i = 0; i < n; ++i) {
      const double z = (y[i] - mu) / sigma;
      c += kernel::Log(kernel::Exp(z) + 1.0) * (1.0 - s[i]);
    }
    return (-D * kernel::Log(sigma) + e) - c;
  };
  bool first = true;
  double best = 0;
  *muOut = *sigmaOut = std::nan("");
  for (double sigma = lognormal ? 0.001 : 0.1; sigma <= (lognormal ? 6.0 : 5.0); sigma += 0.01) {
    for (double mu = -20.0; mu <= 20.0; mu += 0.5) {
      const double l = L(mu, sigma);
      if (first) {
        best = l;
        first = false;
      } else if (l > best) {
        best = l;
        *muOut = mu;
        *sigmaOut = sigma;
      }
    }
  }
  return best;
}

// Transcribes the gamma search of four passes as the literal scan of every
// grid point of each pass in order, strict improvement.
inline void GammaScan(const std::vector<double>& t, const std::vector<double>& s,
                      double* thetaOut, double* kOut) {
  const int n = static_cast<int>(t.size());
  double d = 0, T = t[0];
  for (int i = 0; i < n; ++i) {
    d += s[i];
    if (t[i] > T) T = t[i];
  }
  auto ell = [&](double th, double k) {
    double A = 0, B = 0, C = 0;
    for (int i = 0; i < n; ++i) A += s[i] * kernel::Log(t[i]);
    for (int i = 0; i < n; ++i) B += s[i] * t[i];
    for (int i = 0; i < n; ++i) {
      double S = 1.0 - kernel::GammaPCoarse(k, t[i] / th);
      if (S == 0.0) S = 1e-9;
      C += kernel::Log(S) * (1.0 - s[i]);
    }
    return ((k - 1.0) * A - B / th + C) - kernel::Log(th) * (d * k) - kernel::LogGamma(k) * d;
  };
  // The search starts below every value: the first point above -inf
  // starts it.
  double best = -INFINITY, th0 = std::nan(""), k0 = std::nan("");
  double st = T * 0.1, sk = 1.0;
  for (double th = 1.0; th < T; th += st)
    for (double k = 0.0001; k < 10.0; k += sk) {
      const double l = ell(th, k);
      if (l > best) best = l, th0 = th, k0 = k;
    }
  for (int pass = 1; pass < 4 && !std::isnan(th0); ++pass) {
    const double tFrom = th0 - st, tTo = th0 + st, kFrom = k0 - sk, kTo = k0 + sk;
    st *= 0.1;
    sk *= 0.1;
    for (double th = tFrom; th < tTo; th += st)
      for (double k = kFrom; k < kTo; k += sk) {
        const double l = ell(th, k);
        if (l > best) best = l, th0 = th, k0 = k;
      }
  }
  *thetaOut = th0;
  *kOut = k0;
}

}  // namespace oracle
