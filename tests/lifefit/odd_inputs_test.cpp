// Inputs at the edge of the domain: fits of samples without observations, and
// confidence levels outside (0, 1). The arrays are exact-size heap blocks, so
// the address sanitizer reports any read beyond them.
#include <gtest/gtest.h>

#include <cmath>

#include "exact_block.h"
#include "lifefit.h"

namespace {

using namespace testsupport;

// A search over an empty sample has nothing to compare: every grid point has
// the log-likelihood of the first (an empty sum), so no point beats it and
// both estimates are NaN.
TEST(OddInputs, LocationScaleSearchesOfAnEmptySampleGiveNaN) {
  using Fit = void(STATLIBS_CALL*)(const double*, const double*, int, double*, const double*, int, double*,
                       double*, double*);
  const struct {
    const char* name;
    Fit fit;
  } kFits[] = {{"LognormalFitting", LognormalFitting}, {"LoglogisticFitting", LoglogisticFitting}};
  const Block times({1.0}, 0), status({1.0}, 0), x({1.0, 2.0, 3.0}), freq({kUnset}, 3);
  for (const auto& f : kFits) {
    double mu = kUnset, sigma = kUnset, criterion = kUnset;
    f.fit(times.get(), status.get(), 0, freq.get(), x.get(), 3, &mu, &sigma, &criterion);
    EXPECT_TRUE(std::isnan(mu)) << f.name << " " << mu;
    EXPECT_TRUE(std::isnan(sigma)) << f.name << " " << sigma;
  }
}

using Curve = void(STATLIBS_CALL*)(const double*, const double*, int, double*, double*, int*, double,
                       double*, double*, double*);

// A level outside (0, 1) gives a negative z = Phi^-1((level + 1)/2), which
// puts the lower limit above the estimate and the upper below it; both limits
// are still clipped to [0, 1].
TEST(OddInputs, ConfidenceLimitsStayInTheUnitIntervalForEveryLevel) {
  // One event: H = 1 with standard error sqrt(1/r) = 1. At level -0.95,
  // z = Phi^-1(0.025) = -1.959964, so H - z se = 2.96 and H + z se = -0.96.
  {
    const Block t({1.0}), s({1.0});
    Block h({kUnset}, 1), e({kUnset}, 1), se({kUnset}, 1), lower({kUnset}, 1), upper({kUnset}, 1);
    int m = -1;
    Hazard(t.get(), s.get(), 1, h.get(), e.get(), &m, -0.95, se.get(), lower.get(), upper.get());
    ASSERT_EQ(m, 1);
    EXPECT_EQ(h.data[0], 1.0);
    EXPECT_EQ(se.data[0], 1.0);
    EXPECT_EQ(lower.data[0], 1.0);
    EXPECT_EQ(upper.data[0], 0.0);
  }
  const struct {
    const char* name;
    Curve curve;
  } kCurves[] = {{"Survive", Survive}, {"Hazard", Hazard}};
  const Block t({1.0, 2.0, 2.0, 3.0, 5.0, 8.0}), s({1.0, 1.0, 0.0, 1.0, 1.0, 0.0});
  for (const auto& c : kCurves) {
    for (double level : {0.95, 0.0, -0.95, -0.5, 1.5, -3.0, 3.0}) {
      Block est({kUnset}, 6), e({kUnset}, 6), se({kUnset}, 6), lower({kUnset}, 6),
          upper({kUnset}, 6);
      int m = -1;
      c.curve(t.get(), s.get(), 6, est.get(), e.get(), &m, level, se.get(), lower.get(),
              upper.get());
      ASSERT_EQ(m, 5) << c.name;
      for (int j = 0; j < m; ++j) {
        EXPECT_TRUE(lower.data[j] >= 0.0 && lower.data[j] <= 1.0)
            << c.name << " level " << level << " lower[" << j << "] = " << lower.data[j];
        EXPECT_TRUE(upper.data[j] >= 0.0 && upper.data[j] <= 1.0)
            << c.name << " level " << level << " upper[" << j << "] = " << upper.data[j];
      }
    }
  }
}

}  // namespace
