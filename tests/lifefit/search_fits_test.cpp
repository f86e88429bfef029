// Fits by search: the pruned grid searches against a literal scan of every
// grid point (same estimates, bit for bit), the lognormal Newton phase on
// uncensored data against the closed-form maximum, and the searches that
// find no estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "internal.h"
#include "kernel/distributions.h"
#include "lifefit.h"

namespace {

// Equal doubles, NaN equal to NaN.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Sample {
  std::vector<double> t, s;
  int n() const { return static_cast<int>(t.size()); }
};

// Lognormal-ish lifetimes, every third censored at a fraction of its time;
// `scale` moves ln t, `ties` rounds the times to produce equal values.
Sample Lifetimes(int n, unsigned seed, double scale, bool ties) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> z(0.0, 0.8);
  Sample a;
  for (int i = 0; i < n; ++i) {
    double t = std::exp(std::log(scale) + z(gen));
    if (ties) t = std::round(t * 4.0) / 4.0 + 0.25;
    const bool censored = i % 3 == 2;
    a.t.push_back(censored ? t * 0.7 : t);
    a.s.push_back(censored ? 0.0 : 1.0);
  }
  return a;
}

// Literal scans: every grid point in order, strict improvement.
double LiteralLocationScale(bool lognormal, const Sample& a, double* muOut, double* sigmaOut) {
  const int n = a.n();
  std::vector<double> y(n);
  double D = 0;
  for (int i = 0; i < n; ++i) {
    y[i] = std::log(a.t[i]);
    D += a.s[i];
  }
  auto L = [&](double mu, double sigma) {
    double e = 0, c = 0;
    if (lognormal) {
      for (int i = 0; i < n; ++i) {
        const double z = (y[i] - mu) / sigma;
        e += a.s[i] * (z * z);
      }
      for (int i = 0; i < n; ++i) {
        const double z = (y[i] - mu) / sigma;
        double S = 1.0 - kernel::NormalCdf(z);
        if (!(S > 0.0)) S = 1e-6;
        c += std::log(S) * (1.0 - a.s[i]);
      }
      return (-D * std::log(sigma) - 0.5 * e) + c;
    }
    for (int i = 0; i < n; ++i) {
      const double z = (y[i] - mu) / sigma;
      e += a.s[i] * (z - 2.0 * std::log(std::exp(z) + 1.0));
    }
    for (int i = 0; i < n; ++i) {
      const double z = (y[i] - mu) / sigma;
      c += std::log(std::exp(z) + 1.0) * (1.0 - a.s[i]);
    }
    return (-D * std::log(sigma) + e) - c;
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

void LiteralGamma(const Sample& a, double* thetaOut, double* kOut) {
  const int n = a.n();
  double d = 0, T = a.t[0];
  for (int i = 0; i < n; ++i) {
    d += a.s[i];
    if (a.t[i] > T) T = a.t[i];
  }
  auto ell = [&](double th, double k) {
    double A = 0, B = 0, C = 0;
    for (int i = 0; i < n; ++i) A += a.s[i] * std::log(a.t[i]);
    for (int i = 0; i < n; ++i) B += a.s[i] * a.t[i];
    for (int i = 0; i < n; ++i) {
      double S = 1.0 - kernel::GammaPCoarse(k, a.t[i] / th);
      if (S == 0.0) S = 1e-9;
      C += std::log(S) * (1.0 - a.s[i]);
    }
    return ((k - 1.0) * A - B / th + C) - std::log(th) * (d * k) - kernel::LogGamma(k) * d;
  };
  double best = -1e6, th0 = std::nan(""), k0 = std::nan("");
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

TEST(SearchFits, PrunedGridsPickTheLiteralScansPoint) {
  struct Case {
    int n;
    unsigned seed;
    double scale;
    bool ties;
    bool oddStatuses;  // a few statuses other than 0 and 1: the full scans
  } cases[] = {{60, 1, 5.0, false, false}, {150, 2, 30.0, true, false},
               {40, 3, 0.2, false, false}, {120, 4, 2.0, true, false},
               {50, 5, 3.0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Sample a = Lifetimes(c.n, c.seed, c.scale, c.ties);
    if (c.oddStatuses) {
      a.s[4] = 0.5;
      a.s[9] = 2.0;
      a.s[13] = -0.25;
    }
    for (bool lognormal : {true, false}) {
      double mu, sigma, muRef, sigmaRef;
      ASSERT_TRUE(lifefit::LocationScaleSearch(lognormal ? lifefit::LocationScaleModel::kLognormal
                                                         : lifefit::LocationScaleModel::kLoglogistic,
                                               a.t.data(), a.s.data(), a.n(), &mu, &sigma, false));
      LiteralLocationScale(lognormal, a, &muRef, &sigmaRef);
      EXPECT_PRED2(Same, mu, muRef) << lognormal;
      EXPECT_PRED2(Same, sigma, sigmaRef) << lognormal;
    }
    double thetaRef, kRef;
    LiteralGamma(a, &thetaRef, &kRef);
    // With and without the per-pass table of t/theta and its logarithm.
    for (long long cache : {1LL << 19, 0LL}) {
      double theta, k;
      ASSERT_TRUE(lifefit::GammaSearch(a.t.data(), a.s.data(), a.n(), &theta, &k, cache));
      EXPECT_PRED2(Same, theta, thetaRef) << cache;
      EXPECT_PRED2(Same, k, kRef) << cache;
    }
  }
}

TEST(SearchFits, GammaSearchPicksTheLiteralScansPointOnALargeTiedSample) {
  // Times on a grid of 0.01, a third of them censored at random: many
  // points are close to the best and pruned only late.
  std::mt19937 gen(17);
  std::normal_distribution<double> z(0.0, 0.8);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Sample a;
  for (int i = 0; i < 3000; ++i) {
    a.t.push_back(std::round(std::exp(std::log(10.0) + z(gen)) * 100.0) / 100.0 + 0.01);
    a.s.push_back(u(gen) < 0.3 ? 0.0 : 1.0);
  }
  double thetaRef, kRef;
  LiteralGamma(a, &thetaRef, &kRef);
  for (long long cache : {1LL << 19, 0LL}) {
    double theta, k;
    ASSERT_TRUE(lifefit::GammaSearch(a.t.data(), a.s.data(), a.n(), &theta, &k, cache));
    EXPECT_PRED2(Same, theta, thetaRef) << cache;
    EXPECT_PRED2(Same, k, kRef) << cache;
  }
}

TEST(SearchFits, UncensoredLognormalReachesTheClosedFormMaximum) {
  Sample a = Lifetimes(80, 11, 3.0, false);
  for (double& s : a.s) s = 1.0;
  double mean = 0, var = 0;
  for (double t : a.t) mean += std::log(t);
  mean /= a.n();
  for (double t : a.t) var += (std::log(t) - mean) * (std::log(t) - mean);
  const double sd = std::sqrt(var / a.n());
  const double x[] = {1, 2, 4, 8};
  double freq[4], mu, sigma, crit;
  LognormalFitting(a.t.data(), a.s.data(), a.n(), freq, x, 4, &mu, &sigma, &crit);
  EXPECT_NEAR(mu, mean, 1e-6 * std::fabs(mean));
  EXPECT_NEAR(sigma, sd, 1e-6 * sd);
  const double z = (std::log(4.0) - mean) / sd;
  EXPECT_NEAR(freq[2], 80 * 3.0 * std::exp(-0.5 * z * z) / (4.0 * sd * std::sqrt(2 * M_PI)), 1e-4);
}

TEST(SearchFits, CensoredFitsAreStationaryPoints) {
  // The Newton phase ends where the censored score vanishes: check it by
  // central differences of the log-likelihood.
  const Sample a = Lifetimes(90, 5, 4.0, false);
  const double x[] = {1, 2, 4, 8};
  double freq[4], mu, sigma, crit;
  LoglogisticFitting(a.t.data(), a.s.data(), a.n(), freq, x, 4, &mu, &sigma, &crit);
  auto ll = [&](double m, double s) {
    double l = 0;
    for (int i = 0; i < a.n(); ++i) {
      const double z = (std::log(a.t[i]) - m) / s;
      l += a.s[i] == 1.0 ? z - 2 * std::log1p(std::exp(z)) - std::log(s) : -std::log1p(std::exp(z));
    }
    return l;
  };
  const double h = 1e-5;
  EXPECT_NEAR((ll(mu + h, sigma) - ll(mu - h, sigma)) / (2 * h), 0.0, 1e-4);
  EXPECT_NEAR((ll(mu, sigma + h) - ll(mu, sigma - h)) / (2 * h), 0.0, 1e-4);
}

TEST(SearchFits, NoEstimateGivesNaN) {
  const double x[] = {0.5, 1.0};
  double freq[2] = {-7, -7}, a, b, crit;
  // Largest time <= 1: the gamma search's first pass is empty.
  const double small[] = {0.2, 0.5, 0.9, 1.0}, s4[] = {1, 1, 0, 1};
  GammaFitting(small, s4, 4, freq, x, 2, &a, &b, &crit);
  EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(crit) && std::isnan(freq[0]));
  // Every time at the first grid point: no later point beats it.
  const double e20 = std::exp(-20.0);
  const double same[] = {e20, e20, e20, e20, e20};
  const double s5[] = {1, 1, 1, 1, 1};
  LognormalFitting(same, s5, 5, freq, x, 2, &a, &b, &crit);
  EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(crit) && std::isnan(freq[1]));
  // A NaN time or status makes every grid value NaN, the first included, so
  // nothing beats it; a large sample shows that the scan does not visit the
  // grid to find that out.
  for (bool nanStatus : {false, true}) {
    Sample big = Lifetimes(20000, 9, 3.0, false);
    (nanStatus ? big.s : big.t)[777] = std::nan("");
    for (auto f : {LognormalFitting, LoglogisticFitting}) {
      f(big.t.data(), big.s.data(), big.n(), freq, x, 2, &a, &b, &crit);
      EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(crit)) << nanStatus;
    }
  }
}

}  // namespace
