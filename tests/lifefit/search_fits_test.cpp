// Fits by search: the pruned grid searches against a literal scan of every
// grid point (same estimates, bit for bit), on usual samples and on samples
// with unusual observations, the cost of those against the usual sample's,
// the gamma search on a sample of very low log-likelihood, the lognormal
// Newton phase on uncensored data against the closed-form maximum, and the
// searches that find no estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "internal.h"
#include "kernel/distributions.h"
#include "lifefit.h"
#include "oracles/search_fits.h"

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

// The gamma search's point is the literal scan's, bit for bit, with and
// without the per-pass table of t/theta and its logarithm.
void ExpectGammaSearchGivesTheScansPoint(const Sample& a) {
  double thetaRef, kRef;
  oracle::GammaScan(a.t, a.s, &thetaRef, &kRef);
  for (long long cache : {1LL << 19, 0LL}) {
    double theta, k;
    ASSERT_TRUE(lifefit::GammaSearch(a.t.data(), a.s.data(), a.n(), &theta, &k, cache));
    EXPECT_PRED2(Same, theta, thetaRef) << cache;
    EXPECT_PRED2(Same, k, kRef) << cache;
  }
}

TEST(SearchFits, PrunedGridsPickTheLiteralScansPoint) {
  // Unusual observations (a status other than 0 and 1, a time not finite and
  // positive) replace observation `at` of the sample; keep leaves its time.
  const double keep = -7.0;
  struct Odd {
    int at;
    double time, status;
  };
  struct Case {
    int n;
    unsigned seed;
    double scale;
    bool ties;
    std::vector<Odd> odd;
  } cases[] = {
      {60, 1, 5.0, false, {}},
      {150, 2, 30.0, true, {}},
      {40, 3, 0.2, false, {}},
      {120, 4, 2.0, true, {}},
      {50, 5, 3.0, true, {{4, keep, 0.5}, {9, keep, 2.0}, {13, keep, -0.25}}},
      // A status above 1: its censored term raises the log-likelihood.
      {50, 6, 4.0, false, {{7, keep, 3.0}}},
      // Negative and large statuses.
      {50, 7, 1.5, true, {{2, keep, -4.0}, {30, keep, 1e6}}},
      // An event at time 0: every lognormal and log-logistic value is -inf,
      // the gamma log-likelihood +inf for shapes below 1.
      {40, 8, 2.0, false, {{5, 0.0, 1.0}}},
      // A time 0 of status 0.5, a time of 1e-300 censored.
      {50, 9, 6.0, true, {{11, 0.0, 0.5}, {12, 1e-300, 0.0}}},
      // A censored time of 0 and a negative time: NaN everywhere.
      {30, 10, 3.0, false, {{3, 0.0, 0.0}}},
      {30, 11, 3.0, false, {{8, -2.0, 1.0}}},
      // An infinite time.
      {30, 12, 3.0, false, {{9, INFINITY, 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Sample a = Lifetimes(c.n, c.seed, c.scale, c.ties);
    for (const Odd& o : c.odd) {
      if (o.time != keep) a.t[o.at] = o.time;
      a.s[o.at] = o.status;
    }
    for (bool lognormal : {true, false}) {
      double mu, sigma, muRef, sigmaRef;
      ASSERT_TRUE(lifefit::LocationScaleSearch(lognormal ? lifefit::LocationScaleModel::kLognormal
                                                         : lifefit::LocationScaleModel::kLoglogistic,
                                               a.t.data(), a.s.data(), a.n(), &mu, &sigma, false));
      oracle::LocationScaleScan(lognormal, a.t, a.s, &muRef, &sigmaRef);
      EXPECT_PRED2(Same, mu, muRef) << lognormal;
      EXPECT_PRED2(Same, sigma, sigmaRef) << lognormal;
    }
    ExpectGammaSearchGivesTheScansPoint(a);
  }
}

TEST(SearchFits, LocationScaleBoundsHoldOnHeavilyCensoredAndExtremeSamples) {
  // The bounds of the censored terms by tangent lines, and the constant that
  // takes over far in the upper tail, where 1 - Phi(z) reaches its floor
  // 1e-6: samples mostly censored, censored times far above the events,
  // ln t near either end of the mu grid, and a sample with ties past the
  // sizes of the other cases.
  struct Case {
    int n;
    unsigned seed;
    double scale;
    bool ties;
    int censorEvery;     // every censorEvery-th observation censored (1: all)
    double censorShift;  // censored times multiplied by this
    int far;             // then the first `far` observations censored at 1e6 times theirs
  } cases[] = {
      {30, 31, 5.0, false, 1, 1.0, 0},     // every observation censored
      {40, 32, 5.0, true, 10, 1.0, 0},     // nine in ten censored
      {30, 33, 2.0, false, 2, 1e4, 0},     // censored far in the upper tail
      {30, 34, 2.0, true, 3, 1e30, 0},     // and beyond the floor of S
      {30, 35, 3e-9, false, 3, 1.0, 0},    // ln t near -20
      {30, 36, 4e8, true, 3, 1.0, 0},      // ln t near 20
      {30, 37, 1e-300, false, 3, 1.0, 0},  // below the grid
      {100, 38, 8.0, true, 4, 0.5, 0},
      // A few censored times some five standard deviations above the events,
      // or far enough for 1 - Phi(z) to reach its floor: their terms lie
      // where the lines give way to a constant.
      {40, 39, 2.0, false, 20, 40.0, 0},
      {40, 40, 2.0, true, 20, 80.0, 0},
      {40, 41, 2.0, false, 3, 1.0, 2},
      {40, 42, 5.0, true, 4, 1.0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Sample a = Lifetimes(c.n, c.seed, c.scale, c.ties);
    for (int i = 0; i < a.n(); ++i) {
      // censorEvery 10: nine in ten censored; otherwise one in censorEvery.
      const bool censored = c.censorEvery == 10 ? i % 10 != 0 : i % c.censorEvery == 0;
      a.s[i] = censored ? 0.0 : 1.0;
      if (censored) a.t[i] *= c.censorShift;
    }
    for (int i = 0; i < c.far; ++i) {
      a.t[i] *= 1e6;
      a.s[i] = 0.0;
    }
    for (bool lognormal : {true, false}) {
      double mu, sigma, muRef, sigmaRef;
      ASSERT_TRUE(lifefit::LocationScaleSearch(lognormal ? lifefit::LocationScaleModel::kLognormal
                                                         : lifefit::LocationScaleModel::kLoglogistic,
                                               a.t.data(), a.s.data(), a.n(), &mu, &sigma, false));
      oracle::LocationScaleScan(lognormal, a.t, a.s, &muRef, &sigmaRef);
      EXPECT_PRED2(Same, mu, muRef) << lognormal;
      EXPECT_PRED2(Same, sigma, sigmaRef) << lognormal;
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
  ExpectGammaSearchGivesTheScansPoint(a);
}

TEST(SearchFits, GammaSearchPicksTheLiteralScansPointAroundItsBlocks) {
  // The censored terms go through P(k, t/theta) over lanes, in blocks of 32
  // distinct censored times from the largest down (and the distinct event
  // times likewise): counts of distinct times on either side of the widths
  // of two and four lanes, of a pair of groups and of a block, each time
  // repeated `tie` times; heavy censoring; times spanning the switch between
  // series and fraction within one group at every shape; extreme scales; and
  // unusual observations beside them. Order of the observations shuffled.
  struct Case {
    int censored, events, tie;  // distinct censored and event times
    double scale, spread;       // times scale * e^(spread z)
    double status;              // an unusual observation's status (0: none)
  } cases[] = {
      {1, 7, 1, 5.0, 0.8, 0},        {2, 9, 1, 5.0, 0.8, 0},     {3, 4, 2, 5.0, 0.8, 0},
      {4, 5, 1, 3.0, 0.8, 0},        {5, 8, 3, 3.0, 0.8, 0},     {7, 16, 1, 8.0, 0.8, 0},
      {8, 17, 2, 8.0, 0.8, 0},       {9, 15, 1, 8.0, 0.8, 0},    {31, 33, 1, 20.0, 0.8, 0},
      {32, 32, 2, 20.0, 0.8, 0},     {33, 31, 1, 20.0, 0.8, 0},  {63, 20, 1, 12.0, 1.5, 0},
      {64, 65, 1, 12.0, 0.3, 0},     {65, 64, 3, 12.0, 0.05, 0},
      // Nine in ten censored, and every observation censored.
      {90, 10, 1, 6.0, 0.8, 0},      {70, 0, 2, 6.0, 0.8, 0},
      // Extreme scales of time.
      {33, 40, 1, 1e-8, 0.8, 0},     {40, 33, 2, 3e8, 0.8, 0},  {20, 30, 1, 1e200, 0.8, 0},
      {30, 20, 1, 1e-200, 0.8, 0},
      // An unusual status among the blocked times.
      {33, 30, 1, 6.0, 0.8, 0.5},    {9, 12, 2, 6.0, 0.8, 2.0},
  };
  std::mt19937 gen(29);
  std::normal_distribution<double> z(0.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.censored);
    SCOPED_TRACE(c.scale);
    Sample a;
    for (int i = 0; i < c.censored + c.events; ++i) {
      const double t = c.scale * std::exp(c.spread * z(gen));
      const bool censored = i < c.censored;
      for (int r = 0; r < (censored ? c.tie : 1); ++r) {
        a.t.push_back(t);
        a.s.push_back(censored ? 0.0 : 1.0);
      }
    }
    std::shuffle(a.t.begin(), a.t.end(), std::mt19937(c.censored));
    std::shuffle(a.s.begin(), a.s.end(), std::mt19937(c.censored));
    if (c.status != 0) a.s[a.n() / 2] = c.status;
    ExpectGammaSearchGivesTheScansPoint(a);
  }
}

TEST(SearchFits, OneUnusualObservationCostsAboutAsMuchAsTheUsualSample) {
  // The same sample with one status of 0.5, or one event at time 0 (every
  // lognormal and log-logistic value -inf), against the usual sample: the
  // unusual observation is evaluated exactly at each grid point, the rest
  // bounded as usual. A scan of every point would cost hundreds of times more.
  const Sample usual = Lifetimes(4000, 21, 10.0, true);
  Sample half = usual, zero = usual;
  half.s[1234] = 0.5;
  zero.t[1234] = 0.0;
  zero.s[1234] = 1.0;
  const double x[] = {1, 2, 4, 8};
  auto seconds = [&](decltype(GammaFitting) fit, const Sample& a) {
    double best = INFINITY;
    for (int r = 0; r < 3; ++r) {
      double freq[4], u, v, crit;
      const auto start = std::chrono::steady_clock::now();
      fit(a.t.data(), a.s.data(), a.n(), freq, x, 4, &u, &v, &crit);
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  const struct {
    const char* name;
    decltype(GammaFitting)* fit;
  } fits[] = {{"GammaFitting", GammaFitting},
              {"LognormalFitting", LognormalFitting},
              {"LoglogisticFitting", LoglogisticFitting}};
  for (const auto& f : fits) {
    const double base = seconds(f.fit, usual);
    for (const Sample* a : {&half, &zero}) {
      const double t = seconds(f.fit, *a);
      RecordProperty(std::string(f.name) + (a == &half ? "_half" : "_zero") + "_seconds",
                     std::to_string(t));
      EXPECT_LT(t, 5.0 * base + 0.05) << f.name << (a == &half ? " status 0.5" : " time 0");
    }
  }
}

TEST(SearchFits, GammaSearchFindsTheMaximumOfAVeryLowLogLikelihood) {
  // 3000 events at 1e200 (i + 1/2)/3000: the log-likelihood is about -1.4e6
  // at its maximum, as for a sample of a million observations in usual
  // units. Maximum-likelihood estimates from SciPy:
  //   u = (np.arange(3000) + 0.5) / 3000; scipy.stats.gamma.fit(u, floc=0)
  //   -> shape 1.7785473421182, scale 0.28112830519570 (times 1e200)
  // The last pass steps by 1e-3 in shape and 1e196 in scale.
  Sample a;
  for (int i = 0; i < 3000; ++i) {
    a.t.push_back(1e200 * ((i + 0.5) / 3000.0));
    a.s.push_back(1.0);
  }
  const double x[] = {1e199, 2e199, 4e199};
  double freq[3], scale, shape, crit;
  GammaFitting(a.t.data(), a.s.data(), a.n(), freq, x, 3, &scale, &shape, &crit);
  EXPECT_NEAR(shape, 1.7785473421182, 3e-3);
  EXPECT_NEAR(scale / 1e199, 2.8112830519570, 3e-3);
  EXPECT_TRUE(std::isfinite(crit));
  double thetaRef, kRef;
  oracle::GammaScan(a.t, a.s, &thetaRef, &kRef);
  EXPECT_EQ(scale, thetaRef);
  EXPECT_EQ(shape, kRef);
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
