// Two-sample tests: the worked samples, the choice of reference sample, the
// pair-score rules, and both statistics on tie-heavy samples against literal
// implementations (selection sort and fresh score sums for the
// exponential-score test, all pairs for Gehan's test), bit for bit; the
// radix sort by value against a stable comparison sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "internal.h"
#include "kernel/distributions.h"
#include "lifefit.h"
#include "oracles/two_sample.h"

namespace {

// Normal distribution function through erfc, so the expected p-values of the worked samples don't
// rest on the kernel's own NormalCdf.
double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
// NaN has to match NaN because a p-value may be undefined: with a single event in the pooled
// sample, V0 below is 0 * 1 / 0.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The order both tests sweep in: by value, -0 equal to +0, equal values in
// element order, against std::stable_sort, with both digit widths (the wide
// one up to 2^19 entries, the byte one past it), skipped digits (all values
// within one binade), infinities, subnormals and extreme magnitudes.
TEST(RadixSortByValue, StableOrderOfAComparisonSort) {
  const double kInf = std::numeric_limits<double>::infinity();
  std::mt19937_64 gen(8);
  std::uniform_int_distribution<int> few(0, 20);
  std::uniform_real_distribution<double> binade(1.0, 2.0);
  const double specials[] = {0.0, -0.0, kInf, -kInf, 5e-324, -5e-324, 1e308, -1e308, 2.5, -2.5};
  for (int n : {0, 1, 2, 3000, (1 << 19) + 3}) {
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<lifefit::KeyedValue> a(n), spare(n);
      for (int e = 0; e < n; ++e) {
        const double v = kind == 0 ? specials[few(gen) % 10] * (few(gen) % 3 + 1) : binade(gen);
        a[e] = lifefit::KeyedValue{v, e};
      }
      std::vector<lifefit::KeyedValue> want(a);
      std::stable_sort(want.begin(), want.end(),
                       [](const lifefit::KeyedValue& x, const lifefit::KeyedValue& y) { return x.value < y.value; });
      std::vector<std::uint32_t> counts(lifefit::kRadixCountWords);
      lifefit::RadixSortByValue(a.data(), spare.data(), n, counts.data());
      for (int e = 0; e < n; ++e) {
        ASSERT_EQ(a[e].element, want[e].element) << "n = " << n << ", kind " << kind << ", position " << e;
        ASSERT_TRUE(Same(a[e].value, want[e].value) && std::signbit(a[e].value) == std::signbit(want[e].value));
      }
    }
  }
}

TEST(CoxTest, WorkedSampleAllEvents) {
  const double t1[] = {1, 3}, t2[] = {2, 4}, s[] = {1, 1};
  double prob = -1;
  const double U = CoxTest(t1, s, 2, t2, s, 2, &prob);
  // Sample 1 holds pooled ranks 1 and 3, so U = 1/4 + 13/12 = 4/3.
  EXPECT_NEAR(U, 4.0 / 3.0, 1e-15);  // scores 1/4, 7/12, 13/12, 25/12
  // V0 = 2 * 2 / 3 = 4/3 and H4 = 25/12, so the variance is (1 - 25/48) * 4/3 = 23/36. With U - 2
  // = -2/3, z = -4/sqrt(23).
  EXPECT_NEAR(prob, Phi(-4.0 / std::sqrt(23.0)), 1e-10);
  // Equal sizes: sample 1 is the reference, so exchanging them scores (2, 4).
  EXPECT_NEAR(CoxTest(t2, s, 2, t1, s, 2, &prob), 7.0 / 12 + 25.0 / 12, 1e-15);
}

TEST(CoxTest, LargerSampleIsTheReference) {
  const double t1[] = {2.0, 5.0}, s1[] = {1, 0};
  const double t2[] = {1.0, 3.0, 4.0, 6.0}, s2[] = {1, 1, 0, 1};
  double p12, p21;
  const double a = CoxTest(t1, s1, 2, t2, s2, 4, &p12);
  const double b = CoxTest(t2, s2, 4, t1, s1, 2, &p21);
  // Exact equality holds because both calls score the four-observation sample, whichever argument
  // position it has.
  EXPECT_EQ(a, b);
  EXPECT_EQ(p12, p21);
  // Sample 2 sorted positions 0, 2, 5 are its events: 1/6, 1/6+1/5+1/4, H6.
  EXPECT_NEAR(a, 1.0 / 6 + (1.0 / 6 + 1.0 / 5 + 1.0 / 4) + 49.0 / 20, 1e-14);
}


TEST(CoxTest, SortArrangementAndStatisticMatchTheSelectionSortOnTies) {
  std::mt19937 gen(3);
  for (int trial = 0; trial < 32; ++trial) {
    // The last two trials: a thousand observations on six values each.
    const int n1 = trial < 30 ? 1 + trial * 7 % 40 : 1000, n2 = trial < 30 ? 1 + trial * 11 % 50 : 900;
    std::uniform_int_distribution<int> v(0, 1 + trial % 4), c(0, 3);
    std::vector<double> t1(n1), s1(n1), t2(n2), s2(n2);
    for (int i = 0; i < n1; ++i) t1[i] = v(gen) == 0 ? (c(gen) ? 0.0 : -0.0) : v(gen), s1[i] = c(gen) > 0;
    for (int i = 0; i < n2; ++i) t2[i] = v(gen) == 0 ? (c(gen) ? 0.0 : -0.0) : v(gen), s2[i] = c(gen) > 0;
    // Every third trial also holds NaN times, which the scan leaves in place.
    if (trial % 3 == 1) {
      for (int i = 0; i < n1; i += 3) t1[i] = std::nan("");
      for (int i = 1; i < n2; i += 4) t2[i] = std::nan("");
    }

    std::vector<double> a(t1), b(t1);
    a.insert(a.end(), t2.begin(), t2.end());
    b = a;
    const int N = static_cast<int>(a.size());
    std::vector<int> ia(N), ib(N), where(N), buffer(N);
    std::vector<lifefit::KeyedValue> order(N), spare(N);
    std::vector<std::uint32_t> counts(lifefit::kRadixCountWords);
    std::vector<double> copy(N);
    lifefit::SortWithIndex(a.data(), N, ia.data(), 1);
    lifefit::SortWithIndexFast(b.data(), N, ib.data(), order.data(), where.data(), buffer.data(),
                               copy.data(), spare.data(), counts.data());
    EXPECT_EQ(ia, ib) << "trial " << trial;
    for (int i = 0; i < N; ++i) EXPECT_EQ(std::signbit(a[i]), std::signbit(b[i]));

    double p, pRef;
    const double U = CoxTest(t1.data(), s1.data(), n1, t2.data(), s2.data(), n2, &p);
    const double URef = oracle::CoxTest(t1, s1, t2, s2, &pRef);
    EXPECT_EQ(U, URef) << "trial " << trial;
    EXPECT_PRED2(Same, p, pRef);
  }
}

TEST(GehanTest, WorkedSampleAndPairRules) {
  const double a[] = {1, 2}, b[] = {3, 4}, e[] = {1, 1};
  double p1, p2;
  // All four pairs have the earlier event in the first sample, each scoring -1.
  EXPECT_EQ(GehanTest(a, e, 2, b, e, 2, &p1), -4.0);
  EXPECT_EQ(GehanTest(b, e, 2, a, e, 2, &p2), 4.0);
  EXPECT_EQ(p1, p2);  // depends on |W| only
  // S = sum U_j^2 with U = (-3, -1, 1, 3): 20; V = 2*20*2/4/3.
  EXPECT_NEAR(p1, 1.0 - Phi(4.0 / std::sqrt(80.0 / 12.0)), 1e-10);

  // With one observation per sample, the statistic W is the score of that single pair. Statuses
  // other than 0 and 1, and NaN times, score 0.
  struct Pair {
    double x, s, y, t, score;
  } pairs[] = {
      {5, 0, 5, 1, +1},  // censored at an event time: definitely longer
      {5, 1, 5, 0, -1},  // event at a censoring time: definitely shorter
      {5, 1, 5, 1, 0},   {3, 0, 7, 0, 0},   {7, 0, 3, 1, +1}, {3, 1, 7, 0, -1},
      {7, 1, 3, 0, 0},   {7, 1, 3, 1, +1},  {3, 1, 7, 1, -1}, {3, 0.5, 7, 1, 0},
      {3, 1, 7, 0.5, 0}, {std::nan(""), 1, 3, 1, 0},
  };
  for (const Pair& q : pairs) {
    double p;
    EXPECT_EQ(GehanTest(&q.x, &q.s, 1, &q.y, &q.t, 1, &p), q.score)
        << q.x << "," << q.s << " vs " << q.y << "," << q.t;
  }
}

// Swapping the two observations negates the score. A NaN time fails every comparison and falls
// through to 0, as does a status that is neither 0 nor 1.
int PairScore(double x, double s, double y, double t) {
  if (x > y && s == 1 && t == 1) return 1;
  if (x >= y && s == 0 && t == 1) return 1;
  if (x < y && s == 1 && t == 1) return -1;
  if (x <= y && s == 1 && t == 0) return -1;
  return 0;
}

// Truncation toward zero of the statuses for the variance, as an integer.
double Trunc(double s) { return std::isnan(s) || std::fabs(s) > 1e9 ? 7.0 : std::trunc(s); }

TEST(GehanTest, MatchesAllPairsOnTiesAndOddStatuses) {
  std::mt19937 gen(5);
  // Two trials in three draw only from the first five entries, which are plain 0 and 1; every
  // third trial uses the whole list.
  const double statuses[] = {0, 1, 1, 0, 1, 0.5, 1.5, -0.5, 2.0};
  for (int trial = 0; trial < 30; ++trial) {
    const int n1 = 1 + trial * 5 % 37, n2 = 1 + trial * 3 % 29;
    std::uniform_int_distribution<int> v(0, 6), c(0, trial % 3 == 0 ? 8 : 4);
    std::vector<double> t1(n1), s1(n1), t2(n2), s2(n2);
    for (int i = 0; i < n1; ++i) t1[i] = v(gen), s1[i] = statuses[c(gen)];
    for (int i = 0; i < n2; ++i) t2[i] = v(gen), s2[i] = statuses[c(gen)];
    if (trial % 7 == 6) t1[0] = std::nan("");
    // W takes the statuses as given, whereas S below takes them truncated. A status of 1.5 thus
    // scores 0 in W but counts as an event in the variance, and 0.5 counts there as censored.
    double W = 0;
    for (int i = 0; i < n1; ++i) {
      double row = 0;
      for (int j = 0; j < n2; ++j) row += PairScore(t1[i], s1[i], t2[j], s2[j]);
      W += row;
    }
    std::vector<double> t(t1), s;
    t.insert(t.end(), t2.begin(), t2.end());
    for (double x : s1) s.push_back(Trunc(x));
    for (double x : s2) s.push_back(Trunc(x));
    const int N = n1 + n2;
    double S = 0;
    for (int j = 0; j < N; ++j) {
      double u = 0;
      // Including k == j is harmless, since an observation scores 0 against itself.
      for (int k = 0; k < N; ++k) u += PairScore(t[j], s[j], t[k], s[k]);
      S += u * u;
    }
    // The order of the factors and divisions matters for the last bit, and pRef is compared
    // exactly. When no pair scores, W and S are both 0 and pRef is NaN, which Same accepts.
    const double V = static_cast<double>(n1) * S * n2 / N / (N - 1.0);
    const double pRef = 1.0 - kernel::NormalCdf(std::fabs(W) / std::sqrt(V));
    double p;
    EXPECT_EQ(GehanTest(t1.data(), s1.data(), n1, t2.data(), s2.data(), n2, &p), W) << trial;
    EXPECT_PRED2(Same, p, pRef) << trial;
  }
}

}  // namespace
