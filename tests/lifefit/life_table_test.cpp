// Product-limit survival and cumulative hazard: the worked samples (ties,
// censoring at an event time, r = d at the last time, saturation at 1), a
// published peer (statsmodels' SurvfuncRight, see reference_lifefit.py), and
// the risk-set counts of unsorted and NaN-laden samples against counting
// every risk set by a full scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lifefit.h"

namespace {

struct Curve {
  int m = -1;
  std::vector<double> est, times, se, lo, hi;
};

Curve Table(bool hazard, const std::vector<double>& t, const std::vector<double>& s,
          double level = 0.95) {
  const int n = static_cast<int>(t.size());
  Curve c;
  c.est.assign(n, -9.0);
  c.times.assign(n, -9.0);
  c.se.assign(n, -9.0);
  c.lo.assign(n, -9.0);
  c.hi.assign(n, -9.0);
  auto f = hazard ? Hazard : Survive;
  f(t.data(), s.data(), n, c.est.data(), c.times.data(), &c.m, level, c.se.data(), c.lo.data(),
    c.hi.data());
  return c;
}

// Normal 0.975 quantile to the 1e-6 bracket of the kernel's bisection.
constexpr double kZ = 1.959963984540054;

TEST(LifeTable, WorkedSampleWithTieAndLastTimeAllFailing) {
  const std::vector<double> t = {1, 2, 2, 3}, s = {1, 1, 0, 1};
  const Curve S = Table(false, t, s);
  ASSERT_EQ(S.m, 3);
  EXPECT_EQ(S.times[0], 1.0);
  EXPECT_EQ(S.times[1], 2.0);
  EXPECT_EQ(S.times[2], 3.0);
  EXPECT_DOUBLE_EQ(S.est[0], 0.75);
  EXPECT_DOUBLE_EQ(S.est[1], 0.5);
  EXPECT_EQ(S.est[2], 0.0);
  // Greenwood: G = 1/4/3, then + 1/3/2.
  EXPECT_NEAR(S.se[0], std::sqrt(1.0 / 12) * 0.75, 1e-15);
  EXPECT_NEAR(S.se[1], std::sqrt(1.0 / 12 + 1.0 / 6) * 0.5, 1e-15);
  EXPECT_EQ(S.se[2], 0.0);
  EXPECT_EQ(S.lo[2], 0.0);
  EXPECT_EQ(S.hi[2], 0.0);
  EXPECT_NEAR(S.lo[0], 0.75 - kZ * S.se[0], 1e-6);

  const Curve H = Table(true, t, s);
  ASSERT_EQ(H.m, 3);
  EXPECT_DOUBLE_EQ(H.est[0], 0.25);
  EXPECT_DOUBLE_EQ(H.est[1], 7.0 / 12);
  EXPECT_EQ(H.est[2], 1.0);  // 19/12 capped
  EXPECT_NEAR(H.se[1], std::sqrt(1.0 / 12 + 1.0 / 6), 1e-15);
  EXPECT_EQ(H.se[2], 1.0);  // sqrt((1 - 0)/1)
  EXPECT_EQ(H.hi[2], 1.0);
  EXPECT_EQ(H.lo[2], 0.0);  // 1 - z < 0
}

TEST(LifeTable, AllCensoredAndSingleEvent) {
  const Curve S = Table(false, {2, 3, 3, 7}, {0, 0, 0, 0});
  const Curve H = Table(true, {2, 3, 3, 7}, {0, 0, 0, 0});
  ASSERT_EQ(S.m, 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(S.est[j], 1.0);
    EXPECT_EQ(S.se[j], 0.0);
    EXPECT_EQ(S.lo[j], 1.0);
    EXPECT_EQ(S.hi[j], 1.0);
    EXPECT_EQ(H.est[j], 0.0);
    EXPECT_EQ(H.lo[j], 0.0);
    EXPECT_EQ(H.hi[j], 0.0);
  }
  EXPECT_EQ(S.est[3], -9.0);  // nothing written beyond m

  const Curve S1 = Table(false, {4}, {1});
  const Curve H1 = Table(true, {4}, {1});
  EXPECT_EQ(S1.m, 1);
  EXPECT_EQ(S1.est[0], 0.0);
  EXPECT_EQ(S1.se[0], 0.0);
  EXPECT_EQ(H1.est[0], 1.0);
  EXPECT_EQ(H1.se[0], 1.0);
  EXPECT_EQ(H1.lo[0], 0.0);
  EXPECT_EQ(H1.hi[0], 1.0);
}

TEST(LifeTable, HazardSaturatesAtOne) {
  // Ratios 3/8, 3/5, 1/2, 0/1: the sum passes 1 at the third time and the
  // censored last time keeps it at 1.
  const Curve H = Table(true, {1, 1, 1, 2, 2, 2, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 0});
  ASSERT_EQ(H.m, 4);
  EXPECT_DOUBLE_EQ(H.est[0], 3.0 / 8);
  EXPECT_DOUBLE_EQ(H.est[1], 3.0 / 8 + 3.0 / 5);
  EXPECT_EQ(H.est[2], 1.0);
  EXPECT_EQ(H.est[3], 1.0);
  for (int j = 2; j < 4; ++j) EXPECT_EQ(H.hi[j], 1.0);
}

TEST(LifeTable, AgreesWithStatsmodelsKaplanMeier) {
  // reference_lifefit.py, SurvfuncRight (Greenwood errors); it lists event
  // times only, at which the estimates coincide.
  const std::vector<double> t = {1, 2, 2, 3, 4, 4, 4, 5, 7, 8, 8, 9};
  const std::vector<double> s = {1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0};
  const double at[] = {1, 2, 3, 4, 5, 8};
  const double surv[] = {0.916666666666667, 0.833333333333333, 0.740740740740741,
                         0.555555555555556, 0.444444444444444, 0.148148148148148};
  const double se[] = {0.0797855923130282, 0.107582870727984, 0.129482573848167,
                       0.149301069412936,  0.1553790886178,   0.131584321920733};
  const Curve S = Table(false, t, s);
  ASSERT_EQ(S.m, 8);
  for (int e = 0; e < 6; ++e) {
    int j = 0;
    while (S.times[j] != at[e]) ++j;
    EXPECT_NEAR(S.est[j], surv[e], 1e-14) << at[e];
    EXPECT_NEAR(S.se[j], se[e], 1e-13) << at[e];
  }
}

// Risk sets and events counted by scanning the whole sample for every
// distinct time, as the product-limit definition reads.
void FullScan(const std::vector<double>& t, const std::vector<double>& s, std::vector<double>& tau,
              std::vector<double>& r, std::vector<double>& d) {
  tau.push_back(t[0]);
  for (std::size_t i = 1; i < t.size(); ++i)
    if (t[i] != t[i - 1]) tau.push_back(t[i]);
  for (double x : tau) {
    double ri = 0, di = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      ri += t[i] >= x;
      di += t[i] == x && s[i] == 1.0;
    }
    r.push_back(ri);
    d.push_back(di);
  }
}

// The limits' z against the normal quantile of (level + 1)/2 (SciPy:
// scipy.stats.norm.ppf((level + 1) / 2)), read back as (upper - S)/stdError
// where no limit is clipped: within 2e-6 for ordinary levels; stuck near
// 1.6e-6 for tiny levels (true z 1.25e-9 at level 1e-9); off by about 1e-5
// where Phi rounds near 1; 8.4375 at level 1.
TEST(LifeTable, LimitsUseTheBisectionQuantile) {
  std::vector<double> t(400), s(400, 1.0);
  for (int i = 0; i < 400; ++i) t[i] = i + 1;
  struct Case {
    double level, z, tolerance;
  } cases[] = {
      {0.95, 1.959963984540054, 2e-6},
      {0.5, 0.6744897501960817, 2e-6},
      {0.01, 0.012533469508069276, 2e-6},
      {1e-4, 0.0001253314140596531, 2e-6},
      {0.999999, 4.891638475671085, 2e-6},
      {1.0 - 1e-12, 7.130494613066504, 2e-5},
      {1e-9, 1.6e-6, 1e-7},  // the true z is 1.253314137e-9
      {1.0, 8.4375, 1e-12},
  };
  for (const Case& c : cases) {
    for (bool hazard : {false, true}) {
      const Curve k = Table(hazard, t, s, c.level);
      const int j = 99;  // S = 0.75, H = 0.287: no limit reaches 0 or 1
      EXPECT_NEAR((k.hi[j] - k.est[j]) / k.se[j], c.z, c.tolerance) << c.level << hazard;
      EXPECT_NEAR((k.est[j] - k.lo[j]) / k.se[j], c.z, c.tolerance) << c.level << hazard;
    }
  }
}

TEST(LifeTable, CountsMatchAFullScanInAnyOrder) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> value(0, 12), coin(0, 2);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + trial;
    std::vector<double> t(n), s(n);
    for (int i = 0; i < n; ++i) {
      t[i] = value(gen) * 0.5;
      s[i] = coin(gen) == 0 ? 0.0 : (coin(gen) == 0 ? 0.5 : 1.0);
    }
    if (trial % 2 == 0) std::sort(t.begin(), t.end());
    if (trial % 5 == 4) t[n / 2] = std::nan("");
    std::vector<double> tau, r, d;
    FullScan(t, s, tau, r, d);
    const Curve S = Table(false, t, s), H = Table(true, t, s);
    ASSERT_EQ(S.m, static_cast<int>(tau.size()));
    double km = 1.0, cum = 0.0;
    for (int j = 0; j < S.m; ++j) {
      km = j == 0 ? 1.0 - d[0] / r[0] : km * (1.0 - d[j] / r[j]);
      EXPECT_TRUE(S.times[j] == tau[j] || (std::isnan(S.times[j]) && std::isnan(tau[j])));
      EXPECT_TRUE(S.est[j] == km || (std::isnan(S.est[j]) && std::isnan(km)))
          << "trial " << trial << " j " << j;
      cum = j == 0 ? d[0] / r[0] : cum + d[j] / r[j];
      if (cum > 1.0 && j > 0) cum = 1.0;
      EXPECT_TRUE(H.est[j] == cum || (std::isnan(H.est[j]) && std::isnan(cum)));
    }
  }
}

}  // namespace
