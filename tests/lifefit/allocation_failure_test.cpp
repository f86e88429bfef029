// Scratch that cannot be obtained, every request of every export refused in
// turn: the life tables write only m = 0, the fits NaN estimates and
// criterion with the frequencies unwritten, the two-sample tests NaN with the
// probability unwritten, CoxHazard -1 (CoxHazard's internal fit also with
// its copy in blocks of two columns); nothing leaks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "allocation.h"
#include "internal.h"
#include "lifefit.h"

namespace {

// Marks an output as untouched. It is copied and never computed with, so exact comparison is
// enough to tell whether a call wrote there.
constexpr double kUnset = -123.0;

const std::vector<double> kTimes = {1.5, 2.0, 2.0, 3.5, 4.0, 5.5, 6.0, 7.5, 8.0, 9.0};
// The same ten times as kTimes in another order. Statuses go by position, so paired with kStatus
// they form a different sample, and one that code relying on ascending times has to sort first.
const std::vector<double> kUnsorted = {4.0, 2.0, 9.0, 2.0, 1.5, 7.5, 3.5, 6.0, 8.0, 5.5};
const std::vector<double> kStatus = {1, 1, 0, 1, 0, 1, 1, 0, 1, 1};

TEST(AllocationFailure, LifeTablesWriteOnlyAZeroCount) {
  for (const auto* times : {&kTimes, &kUnsorted}) {
    for (auto f : {Survive, Hazard}) {
      std::vector<double> a(10), b(10), c(10), d(10), e(10);
      int m = -1;
      const int requests = testsupport::ForEachRefusedAllocation(
          [&] {
            // This body runs again for each refused request, so the marks are laid inside it. Set
            // once outside, they would not separate what this run wrote from what an earlier one
            // left.
            for (auto* v : {&a, &b, &c, &d, &e}) v->assign(10, kUnset);
            m = -1;
            f(times->data(), kStatus.data(), 10, a.data(), b.data(), &m, 0.95, c.data(),
              d.data(), e.data());
          },
          [&](int k) {
            EXPECT_EQ(m, 0) << k;
            for (auto* v : {&a, &b, &c, &d, &e})
              for (double x : *v) EXPECT_EQ(x, kUnset) << k;
          });
      // With no request at all, the checking lambda would never run and the test would pass
      // without having checked anything.
      EXPECT_GT(requests, 0);
    }
  }
}

using TwoParameterFit = void(STATLIBS_CALL*)(const double*, const double*, int, double*, const double*, int,
                                 double*, double*, double*);

TEST(AllocationFailure, FitsWriteNaNAndLeaveFrequencies) {
  const double x[] = {2.0, 4.0, 6.0};
  struct Case {
    const char* name;
    TwoParameterFit fit;
  } cases[] = {{"WeibullFitting", WeibullFitting},
               {"GammaFitting", GammaFitting},
               {"LognormalFitting", LognormalFitting},
               {"LoglogisticFitting", LoglogisticFitting}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double freq[3], p1, p2, crit;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          freq[0] = freq[1] = freq[2] = kUnset;
          // The estimates start from a number that is not NaN, so a fit that gave up without
          // writing them would fail the isnan check below.
          p1 = p2 = crit = kUnset;
          c.fit(kUnsorted.data(), kStatus.data(), 10, freq, x, 3, &p1, &p2, &crit);
        },
        [&](int k) {
          EXPECT_TRUE(std::isnan(p1) && std::isnan(p2) && std::isnan(crit)) << k;
          for (double f : freq) EXPECT_EQ(f, kUnset) << k;
        });
    EXPECT_GT(requests, 0);
  }
}

TEST(AllocationFailure, TwoSampleTestsReturnNaN) {
  const double t2[] = {1.0, 2.5, 2.5, 6.0, 8.5}, s2[] = {1, 0, 1, 1, 0};
  for (auto f : {CoxTest, GehanTest}) {
    double prob = kUnset, result = 0.0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          // prob needs its mark back before each run because the failing call is expected to leave
          // it alone; result is overwritten by the return value in any case.
          prob = kUnset;
          result = f(kTimes.data(), kStatus.data(), 10, t2, s2, 5, &prob);
        },
        [&](int k) {
          EXPECT_TRUE(std::isnan(result)) << k;
          EXPECT_EQ(prob, kUnset) << k;
        });
    EXPECT_GT(requests, 0);
  }
}

// Times in order are read in place; others are copied, in one block or (two
// columns a block) in several.
TEST(AllocationFailure, CoxHazardReturnsMinusOne) {
  const double x[] = {0.5, -1.0, 1.2, 0.3, -0.4, 0.9, -1.5, 0.1, 0.7, -0.2,
                      1, 0, 1, 1, 0, 0, 1, 0, 1, 0};
  struct Case {
    const std::vector<double>* times;
    long long blockBytes;
  } cases[] = {{&kUnsorted, lifefit::kCoxBlockBytes}, {&kUnsorted, 8 * 10 * 2},
               {&kTimes, lifefit::kCoxBlockBytes}};
  for (const Case& c : cases) {
    double beta[2], info[2];
    int iterations, status = 0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          status = lifefit::CoxRegression(c.times->data(), kStatus.data(), x, beta, info, 10, 2,
                                          &iterations, 1000, c.blockBytes);
        },
        [&](int k) { EXPECT_EQ(status, STATLIBS_NO_MEMORY) << k; });
    EXPECT_GT(requests, 10);  // its own scratch and one inversion per pass
  }
}

}  // namespace
