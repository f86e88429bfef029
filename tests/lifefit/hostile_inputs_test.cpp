// Every export over degenerate and extreme samples: no observations, a single
// one, negative counts, all censored, statuses other than 0 and 1, zero,
// negative, NaN, infinite, huge, tiny and subnormal times and covariates,
// tied times, unsorted times, grids of zero, one and two points, and extreme
// confidence levels. Only the calling contract is checked: each call
// returns; it reads only the n (or m, n*p) elements it is given (exact-size
// heap blocks, so the address sanitizer catches a stray access) and never
// changes them; the outputs that are always written are written; the
// probabilities are NaN or within [0, 1]. Run under ASan+UBSan to catch
// faults.
#include "lifefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exact_block.h"
#include "export_registry.h"

namespace {

using namespace testsupport;

const std::vector<std::vector<double>> kTimes = {
    {1.0, 2.0, 2.0, 3.0, 5.0},
    {4.0, 1.0, 3.0, 1.0, 2.0},  // unsorted
    {0.0},
    {-1.0, 2.0, 3.0},
    {kNaN, 1.0, 2.0},
    {1.0, kInf, 2.0},
    {-kInf, 1.0},
    {1e300, 1e-300, 7.0},
    {kSubnormal, 1.0},
    {1e-12, 3e-12, 2e-12},
    {5.0},
    {0.5, 0.5, 0.5, 0.5},
};
const std::vector<std::vector<double>> kStatuses = {
    {1.0}, {0.0}, {1.0, 0.0, 1.0}, {0.5, 1.0, 2.0, -1.0}, {kNaN, 1.0}, {1.0, kInf, 1e30, 0.0},
};
const int kCounts[] = {-1, 0, 1, 2, 4, 5};

namespace role = exportregistry::role;
using exportregistry::Of;
constexpr exportregistry::lib::lifefit kLifefit;

bool Probability(double p) { return std::isnan(p) || (p >= 0.0 && p <= 1.0); }
std::size_t Size(long long n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

TEST(HostileInputs, LifeTablesAndClosedFormFits) {
  const double levels[] = {0.95, 0.0, 1.0, -1.0, kNaN, 2.0};
  for (const auto& tp : kTimes) {
    for (const auto& sp : kStatuses) {
      for (int n : kCounts) {
        const Block t(tp, Size(n)), s(sp, Size(n));
        for (const auto& curve : Of<role::ProductLimit>(kLifefit)) {
          const auto f = curve.fn;
          for (double level : levels) {
            Block a({kUnset}, Size(n)), b({kUnset}, Size(n)), c({kUnset}, Size(n)),
                d({kUnset}, Size(n)), e({kUnset}, Size(n));
            int m = -7;
            f(t.get(), s.get(), n, a.get(), b.get(), &m, level, c.get(), d.get(), e.get());
            EXPECT_GE(m, 0);
            EXPECT_LE(m, n < 0 ? 0 : n);
          }
        }
        for (int gm : {-1, 0, 1, 2, 3}) {
          const Block x({0.5, 1.5, 4.0}, Size(gm));
          Block freq({kUnset}, Size(gm));
          double e1 = kUnset, e2 = kUnset, crit = kUnset;
          for (const auto& fit : Of<role::OneParameterFit>(kLifefit)) {
            e1 = crit = kUnset;
            fit.fn(t.get(), s.get(), n, freq.get(), x.get(), gm, &e1, &crit);
            EXPECT_NE(e1, kUnset) << fit.name;
            EXPECT_NE(crit, kUnset) << fit.name;
          }
          for (const auto& fit : Of<role::TwoParameterFit>(kLifefit)) {
            e1 = e2 = crit = kUnset;
            fit.fn(t.get(), s.get(), n, freq.get(), x.get(), gm, &e1, &e2, &crit);
            EXPECT_NE(e1, kUnset) << fit.name;
            EXPECT_NE(e2, kUnset) << fit.name;
            EXPECT_NE(crit, kUnset) << fit.name;
          }
          (void)ChiSquareTest(t.get(), x.get(), gm < n ? gm : n);
          EXPECT_TRUE(x.Unchanged());
        }
        EXPECT_TRUE(t.Unchanged());
        EXPECT_TRUE(s.Unchanged());
      }
    }
  }
}

TEST(HostileInputs, FitsBySearch) {
  // A few sizes suffice: the unusual values are the point.
  for (const auto& tp : kTimes) {
    for (const auto& sp : kStatuses) {
      for (int n : {-1, 0, 1, 5}) {
        const Block t(tp, Size(n)), s(sp, Size(n));
        {
          const int gm = n == 5 ? 2 : 1;
          const Block x({0.5, 1.5}, Size(gm));
          Block freq({kUnset}, Size(gm));
          for (const auto& fit : Of<role::SearchedFit>(kLifefit)) {
            double e1 = kUnset, e2 = kUnset, crit = kUnset;
            fit.fn(t.get(), s.get(), n, freq.get(), x.get(), gm, &e1, &e2, &crit);
            EXPECT_NE(e1, kUnset) << fit.name;
            EXPECT_NE(e2, kUnset) << fit.name;
            EXPECT_NE(crit, kUnset) << fit.name;
          }
        }
        EXPECT_TRUE(t.Unchanged());
        EXPECT_TRUE(s.Unchanged());
      }
    }
  }
}

TEST(HostileInputs, TwoSampleTests) {
  for (const auto& tp : kTimes) {
    for (const auto& sp : kStatuses) {
      for (int n1 : kCounts) {
        for (int n2 : {-1, 0, 1, 3}) {
          const Block t1(tp, Size(n1)), s1(sp, Size(n1));
          const Block t2({2.0, 1.0, kNaN, 2.0}, Size(n2)), s2({1.0, 0.0, 1.5}, Size(n2));
          for (const auto& test : Of<role::TwoSampleTest>(kLifefit)) {
            double p = kUnset;
            (void)test.fn(t1.get(), s1.get(), n1, t2.get(), s2.get(), n2, &p);
            EXPECT_TRUE(p == kUnset || Probability(p)) << p;
            if (n1 >= 0 && n2 >= 0) {
              EXPECT_NE(p, kUnset);
            }
          }
          EXPECT_TRUE(t1.Unchanged() && s1.Unchanged() && t2.Unchanged() && s2.Unchanged());
        }
      }
    }
  }
}

TEST(HostileInputs, ProportionalHazards) {
  const std::vector<std::vector<double>> covariates = {
      {0.5, -1.0, 2.0, 0.0, 1.0}, {1.0}, {kNaN, 1.0}, {kInf, 0.0, 1.0}, {1e300, -1e300, 1.0},
      {1e-300, 0.0}, {0.0, 1.0, 0.0, 1.0, 1.0}};
  for (const auto& tp : kTimes) {
    for (const auto& sp : kStatuses) {
      for (const auto& xp : covariates) {
        for (int n : kCounts) {
          for (int p : {-1, 0, 1, 2}) {
            const Block t(tp, Size(n)), s(sp, Size(n));
            const Block x(xp, Size(static_cast<long long>(n) * (p > 0 ? p : 0)));
            Block beta({kUnset}, Size(p)), info({kUnset}, Size(p));
            int it = -7;
            const int st = CoxHazard(t.get(), s.get(), x.get(), beta.get(), info.get(), n, p, &it);
            EXPECT_TRUE(st == 0 || st == -1 || st == -2 || st == -3) << st;
            if (st != -1) {
              EXPECT_GE(it, 0);
              EXPECT_LE(it, 1000);
            }
            EXPECT_TRUE(t.Unchanged() && s.Unchanged() && x.Unchanged());
          }
        }
      }
    }
  }
}

}  // namespace
