// Fits of samples without observations, whose search has nothing to compare:
// every grid point has the log-likelihood of the first (an empty sum), so no
// point beats it and both estimates are NaN. The arrays are exact-size heap
// blocks (empty here), so the address sanitizer reports any read of them.
#include <gtest/gtest.h>

#include <cmath>

#include "exact_block.h"
#include "lifefit.h"

namespace {

using namespace testsupport;

TEST(DegenerateSamples, LocationScaleSearchesOfAnEmptySampleGiveNaN) {
  using Fit = void (*)(const double*, const double*, int, double*, const double*, int, double*,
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

}  // namespace
