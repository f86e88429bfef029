// The batch loops against the loop of direct calls: every statistic and
// probability bit for bit, the samples they skip flagged, NaNs omitted as a
// caller who drops them first would, and the scratch row's failure path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "statlibs_support.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct NamedTest {
  const char* name;
  StatlibsOneSampleTest test;
  int minN, maxN;
};

const NamedTest kTests[] = {
    {"ShapiroWilkTest", ShapiroWilkTest, 3, 50},
    {"ShapiroFranciaTest", ShapiroFranciaTest, 2, 5000},
    {"AndersonDarlingTest", AndersonDarlingTest, 2, 1 << 30},
    {"SkewnessTest", SkewnessTest, 3, 1 << 30},
    {"JarqueBeraTest", JarqueBeraTest, 2, 1 << 30},
    {"EppsPulleyTest", EppsPulleyTest, 2, 1 << 30},
};

// count rows of n values: skewed random samples, with a row of ties (zero
// spread: the probability stays unwritten), a row holding an infinity and
// rows of repeated values among them.
std::vector<double> Rows(int count, int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::lognormal_distribution<double> law(0.0, 0.6);
  std::vector<double> x(static_cast<size_t>(count) * n);
  for (double& v : x) v = std::round(law(gen) * 100.0) / 10.0;
  for (int j = 0; j < n; ++j) x[static_cast<size_t>(1) * n + j] = 4.25;
  x[static_cast<size_t>(2) * n + n / 2] = std::numeric_limits<double>::infinity();
  return x;
}

struct Direct {
  double statistic, probability;
};

Direct Call(StatlibsOneSampleTest test, const double* x, int n) {
  Direct d{0.0, kNaN};
  d.statistic = test(x, n, &d.probability);
  return d;
}

TEST(Batch, RowsAndSlicesGiveTheDirectCallsBitForBit) {
  for (const NamedTest& t : kTests) {
    for (int n : {3, 11, 50}) {
      const int count = 40;
      const std::vector<double> x = Rows(count, n, 7u + n);
      std::vector<double> s(count), p(count);
      std::vector<int> flags(count, -1);
      ASSERT_EQ(BatchOneSampleRows(t.test, x.data(), count, n, n, t.minN, t.maxN,
                                   STATLIBS_NAN_PROPAGATE, s.data(), p.data(), flags.data()),
                STATLIBS_OK);
      // Slices of every length from 3 to n, taken backwards through the same data.
      std::vector<const double*> starts(count);
      std::vector<int> lengths(count);
      for (int i = 0; i < count; ++i) {
        lengths[i] = 3 + i % (n - 2);
        starts[i] = x.data() + (count - 1 - i) * n;
      }
      std::vector<double> ss(count), sp(count);
      std::vector<int> sflags(count, -1);
      ASSERT_EQ(BatchOneSampleSlices(t.test, starts.data(), lengths.data(), count, t.minN, t.maxN,
                                     STATLIBS_NAN_PROPAGATE, ss.data(), sp.data(), sflags.data()),
                STATLIBS_OK);
      for (int i = 0; i < count; ++i) {
        const Direct d = Call(t.test, x.data() + i * n, n);
        EXPECT_EQ(flags[i], STATLIBS_BATCH_TESTED) << t.name << " n " << n << " row " << i;
        EXPECT_TRUE(SameBits(s[i], d.statistic)) << t.name << " n " << n << " row " << i;
        EXPECT_TRUE(SameBits(p[i], d.probability)) << t.name << " n " << n << " row " << i;
        const Direct e = Call(t.test, starts[i], lengths[i]);
        EXPECT_EQ(sflags[i], STATLIBS_BATCH_TESTED) << t.name << " slice " << i;
        EXPECT_TRUE(SameBits(ss[i], e.statistic)) << t.name << " slice " << i;
        EXPECT_TRUE(SameBits(sp[i], e.probability)) << t.name << " slice " << i;
      }
      // The zero-spread row leaves its probability unwritten: NaN, as documented.
      EXPECT_EQ(s[1], 0.0) << t.name;
      EXPECT_TRUE(std::isnan(p[1])) << t.name;
    }
  }
}

TEST(Batch, StridedRowsSkipTheGapBetweenSamples) {
  // A 6 x 14 row-major matrix whose first 11 columns are the samples; the
  // gap holds NaNs, which must never be read.
  const int count = 6, n = 11, stride = 14;
  const std::vector<double> dense = Rows(count, n, 3u);
  std::vector<double> wide(static_cast<size_t>(count) * stride, kNaN);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < n; ++j) wide[i * stride + j] = dense[i * n + j];
  std::vector<double> s(count), p(count);
  std::vector<int> flags(count);
  ASSERT_EQ(BatchOneSampleRows(ShapiroWilkTest, wide.data(), count, n, stride, 3, 50,
                               STATLIBS_NAN_PROPAGATE, s.data(), p.data(), flags.data()),
            STATLIBS_OK);
  for (int i = 0; i < count; ++i) {
    const Direct d = Call(ShapiroWilkTest, dense.data() + i * n, n);
    EXPECT_EQ(flags[i], STATLIBS_BATCH_TESTED);
    EXPECT_TRUE(SameBits(s[i], d.statistic) && SameBits(p[i], d.probability)) << "row " << i;
  }
}

// The skipped samples: sizes outside the range, NaN under each policy.
TEST(Batch, SkippedSamplesAreFlaggedAndOmittedNaNsAreDropped) {
  // Shapiro and Wilk's (1965) eleven weights, then the same with NaNs among them.
  const double w[11] = {148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236};
  const double withNaN[13] = {148, 154, kNaN, 158, 160, 161, 162, 166, 170, 182, 195, kNaN, 236};
  const double twoLeft[4] = {kNaN, 3.0, kNaN, 5.0};
  const double* starts[] = {w, w, withNaN, twoLeft, w, withNaN};
  const int lengths[] = {11, 2, 13, 4, 0, 13};
  struct Case {
    int policy;
    int flags[6];
  } cases[] = {
      {STATLIBS_NAN_PROPAGATE,
       {STATLIBS_BATCH_TESTED, STATLIBS_BATCH_BAD_SIZE, STATLIBS_BATCH_HAS_NAN,
        STATLIBS_BATCH_HAS_NAN, STATLIBS_BATCH_BAD_SIZE, STATLIBS_BATCH_HAS_NAN}},
      {STATLIBS_NAN_OMIT,
       {STATLIBS_BATCH_TESTED, STATLIBS_BATCH_BAD_SIZE, STATLIBS_BATCH_TESTED,
        STATLIBS_BATCH_BAD_SIZE, STATLIBS_BATCH_BAD_SIZE, STATLIBS_BATCH_TESTED}},
  };
  const Direct weights = Call(ShapiroWilkTest, w, 11);
  for (const Case& c : cases) {
    double s[6], p[6];
    int flags[6];
    ASSERT_EQ(BatchOneSampleSlices(ShapiroWilkTest, starts, lengths, 6, 3, 50, c.policy, s, p, flags),
              STATLIBS_OK);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(flags[i], c.flags[i]) << "policy " << c.policy << " sample " << i;
      if (flags[i] == STATLIBS_BATCH_TESTED) {
        // Omitting the NaNs leaves the eleven weights in their order.
        EXPECT_TRUE(SameBits(s[i], weights.statistic) && SameBits(p[i], weights.probability))
            << "policy " << c.policy << " sample " << i;
      } else {
        EXPECT_TRUE(std::isnan(s[i]) && std::isnan(p[i])) << "policy " << c.policy << " sample " << i;
      }
    }
  }
  // W = 0.79 and P = 0.009 for the weights (Shapiro and Wilk's example).
  EXPECT_NEAR(weights.statistic, 0.79, 0.005);
  EXPECT_NEAR(weights.probability, 0.009, 0.0005);
}

TEST(Batch, NoSamplesWritesNothing) {
  double s = 1.0, p = 2.0;
  int flag = 3;
  EXPECT_EQ(BatchOneSampleRows(ShapiroWilkTest, nullptr, 0, 50, 50, 3, 50, STATLIBS_NAN_OMIT, &s,
                               &p, &flag),
            STATLIBS_OK);
  EXPECT_EQ(BatchOneSampleSlices(ShapiroWilkTest, nullptr, nullptr, -1, 3, 50, STATLIBS_NAN_OMIT,
                                 &s, &p, &flag),
            STATLIBS_OK);
  EXPECT_EQ(s, 1.0);
  EXPECT_EQ(p, 2.0);
  EXPECT_EQ(flag, 3);
}

// Request 0 is the loop's scratch row: refused, every sample fails; later
// requests are the export's own, whose failure is its documented NaN for
// that sample alone.
TEST(Batch, ScratchFailureFailsEverySample) {
  const double x[8] = {1.0, kNaN, 2.5, 4.0, 1.0, kNaN, 2.5, 4.0};
  for (int rows = 0; rows < 2; ++rows) {
    double s[2], p[2];
    int flags[2], status = 0;
    const double* starts[2] = {x, x + 4};
    const int lengths[2] = {4, 4};
    testsupport::ForEachRefusedAllocation(
        [&] {
          status = rows ? BatchOneSampleRows(ShapiroWilkTest, x, 2, 4, 4, 3, 50, STATLIBS_NAN_OMIT,
                                             s, p, flags)
                        : BatchOneSampleSlices(ShapiroWilkTest, starts, lengths, 2, 3, 50,
                                               STATLIBS_NAN_OMIT, s, p, flags);
        },
        [&](int k) {
          EXPECT_EQ(status, k == 0 ? STATLIBS_NO_MEMORY : STATLIBS_OK) << "request " << k;
          int failed = 0;
          for (int i = 0; i < 2; ++i) {
            failed += std::isnan(s[i]) && std::isnan(p[i]);
            EXPECT_EQ(flags[i], k == 0 ? STATLIBS_BATCH_BAD_SIZE : STATLIBS_BATCH_TESTED);
          }
          EXPECT_EQ(failed, k == 0 ? 2 : 1) << "request " << k;
        });
  }
}

}  // namespace
