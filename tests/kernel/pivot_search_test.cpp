// The Jacobi pivot search under simulated rotations: after every update the
// pivot must be the one the full column-by-column scan of the lower triangle
// picks (largest magnitude, first in scan order among equal ones, a NaN at
// (1, 0) never replaced). New values come from a small set, so that they tie
// with column maxima all the time, and include NaN; both bookkeepings (rescan
// at once, or bounds) and the scans of every lane width the machine runs
// are driven.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/pivot_search.h"
#include "lane_widths.h"

namespace {

using kernel::pivot::PivotSearch;

// The full scan, as the plain method states it.
void FullScan(const std::vector<double>& a, int n, int* p, int* q) {
  *p = 0;
  *q = 1;
  double best = std::fabs(a[1]);
  for (int col = 0; col + 1 < n; ++col)
    for (int row = col + 1; row < n; ++row)
      if (std::fabs(a[row + col * n]) > best) {
        best = std::fabs(a[row + col * n]);
        *p = col;
        *q = row;
      }
}

TEST(PivotSearch, FollowsTheFullScanThroughTiedUpdates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Whole numbers of magnitude up to 12 (and -0): ties are frequent, yet the
  // largest magnitude differs from column to column.
  std::vector<double> values;
  for (int v = -12; v <= 12; ++v) values.push_back(v);
  values.push_back(-0.0);
  values.push_back(nan);  // last: drawn only where asked for
  const int finite = static_cast<int>(values.size()) - 2;
  for (int n : {9, 70, 133}) {
    for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
      const int wide = lanes != kernel::Lanes::kOne;
      for (auto mode : {PivotSearch::Bookkeeping::kEager, PivotSearch::Bookkeeping::kLazy,
                        PivotSearch::Bookkeeping::kAdaptive}) {
        std::mt19937 gen(n * 7 + wide);
        std::uniform_int_distribution<int> pickValue(0, finite);
        std::vector<double> a(static_cast<size_t>(n) * n);
        for (double& v : a) v = values[pickValue(gen)];
        std::vector<double> colmax(n);
        std::vector<int> colarg(n), stale(n);
        PivotSearch pivots(a.data(), n, colmax.data(), colarg.data(), stale.data(), lanes, mode);
        const std::string what = "n=" + std::to_string(n) + " lanes=" + std::to_string(static_cast<int>(lanes)) +
                                 " mode=" + std::to_string(static_cast<int>(mode));
        for (int step = 0; step < 1500; ++step) {
          int p = -1, q = -1, wantP = -1, wantQ = -1;
          pivots.Pick(&p, &q);
          FullScan(a, n, &wantP, &wantQ);
          ASSERT_EQ(p, wantP) << what << " step " << step;
          ASSERT_EQ(q, wantQ) << what << " step " << step;
          // A rotation's write pattern: rows and columns p and q, then the
          // 2 x 2 block; values mostly from the tied set, now and then NaN
          // (not at (1, 0), whose NaN rule is checked once below).
          std::uniform_int_distribution<int> any(0, step % 50 == 49 ? finite + 1 : finite);
          for (int i = 0; i < n; ++i) {
            if (i == p || i == q) continue;
            a[i + static_cast<size_t>(p) * n] = a[p + static_cast<size_t>(i) * n] = values[any(gen)];
            a[i + static_cast<size_t>(q) * n] = a[q + static_cast<size_t>(i) * n] = values[any(gen)];
          }
          if (std::isnan(a[1])) a[1] = 0.0;
          pivots.Refresh(p, q, a.data() + static_cast<size_t>(p) * n, a.data() + static_cast<size_t>(q) * n);
          a[p + static_cast<size_t>(q) * n] = a[q + static_cast<size_t>(p) * n] = values[pickValue(gen)];
          if (std::isnan(a[1])) a[1] = 0.0;
          pivots.Rescan(p);
          if (q + 1 < n) pivots.Rescan(q);
        }
        // A NaN at (1, 0) is never replaced by the full scan.
        a[1] = nan;
        pivots.Rescan(0);
        int p = -1, q = -1;
        pivots.Pick(&p, &q);
        EXPECT_EQ(p, 0) << what;
        EXPECT_EQ(q, 1) << what;
      }
    }
  }
}

}  // namespace
