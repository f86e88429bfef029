// Every export over degenerate and extreme configurations and matrices:
// coincident points, NaN, infinities, huge, tiny and subnormal coordinates,
// no coordinates (m = 0), asymmetric and non-finite B, and for the stress
// descent every target dimension q from below 1 to beyond n, odd metrics,
// step sizes, tolerances and iteration limits. Only the calling contract is
// checked: each call returns; it touches only the arrays its counts name
// (exact-size heap blocks, so the address sanitizer catches a stray access);
// inputs stay unchanged (the configuration of the descent excepted); the
// statuses, dimension and iteration counts are among those documented; a
// stress is NaN or non-negative and none is written beyond the last pass.
// Run under ASan+UBSan to catch faults.
#include "proxmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exact_block.h"

namespace {

using namespace testsupport;

std::size_t Count(int a, int b) {
  return a > 0 && b > 0 ? static_cast<std::size_t>(a) * static_cast<std::size_t>(b) : 0;
}

const std::vector<std::vector<double>> kPatterns = {
    {0.0},
    {2.5},
    {0.0, 1.0, 3.0, -2.0, 5.0, 0.5, -1.5},
    {1.0, 2.0},  // collinear points
    {kNaN, 1.0, 2.0},
    {kInf, 0.0, -1.0},
    {1e300, -1e300, 1.0},
    {1e-300, kSubnormal, 0.0, -1e-300},
    {1e154, 0.0, 3.0},  // squares of the distances overflow
};

bool Status(int s, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (s == a) return true;
  return false;
}

TEST(HostileInputs, ClassicalScalingStepsKeepTheirContract) {
  for (const auto& pattern : kPatterns) {
    for (int n : {0, 1, 2, 3, 5}) {
      for (int m : {-1, 0, 1, 2, 3}) {
        for (int metric : {1, 0, 2, -1}) {
          Block points(pattern, Count(m, n)), distances({kUnset}, Count(n, n));
          DifferenceMatrix(points.get(), distances.get(), m, n, metric);
          EXPECT_TRUE(points.Unchanged());
          for (std::size_t k = 0; k < distances.size; ++k) {
            ASSERT_NE(distances.data[k], kUnset) << "n=" << n << " m=" << m;
          }
        }
      }
      // B from arbitrary (not only distance-like) matrices, then its scaling.
      Block d(pattern, Count(n, n)), b({kUnset}, Count(n, n));
      ScalarMatrix(d.get(), b.get(), n);
      EXPECT_TRUE(d.Unchanged());
      for (std::size_t k = 0; k < b.size; ++k) ASSERT_NE(b.data[k], kUnset) << "n=" << n;
      for (Block* products : {&d, &b}) {
        products->Snapshot();
        Block coordinates({kUnset}, Count(n, n)), eigenvalues({kUnset}, n > 0 ? n : 0);
        int dimensions = -5;
        const int status =
            Torgerson(products->get(), n, coordinates.get(), eigenvalues.get(), &dimensions);
        EXPECT_TRUE(Status(status, {0, -1, -3})) << status;
        EXPECT_TRUE(dimensions >= 0 && dimensions <= (n > 0 ? n : 0)) << dimensions;
        EXPECT_TRUE(products->Unchanged());
      }
    }
  }
}

struct Descent {
  int q, metric, maxIterations;
  double step, tolerance;
};

// One stress descent from a configuration of n points in m dimensions.
void CheckDescent(const std::vector<double>& pattern, int m, int n, const Descent& r) {
  Block points(pattern, Count(m, n)), coordinates({kUnset}, Count(n, n)),
      eigenvalues({kUnset}, n > 0 ? n : 0), stress({kUnset}, r.maxIterations > 0 ? r.maxIterations : 0);
  int iterations = -5;
  const int status = Kruskal(points.get(), m, n, r.q, coordinates.get(), eigenvalues.get(),
                             r.metric, r.maxIterations, &iterations, stress.get(), r.step,
                             r.tolerance);
  const auto where = [&] {
    return ::testing::Message() << "n=" << n << " m=" << m << " q=" << r.q << " metric="
                                << r.metric << " max=" << r.maxIterations << " step=" << r.step
                                << " tol=" << r.tolerance;
  };
  ASSERT_TRUE(Status(status, {0, -1, -3, -4})) << status << " " << where();
  if (status == -1) return;
  ASSERT_TRUE(iterations >= 0 && iterations <= (r.maxIterations > 0 ? r.maxIterations : 0))
      << iterations << " " << where();
  for (int t = 0; t < static_cast<int>(stress.size); ++t) {
    const double s = stress.data[t];
    if (t > iterations) {
      EXPECT_EQ(s, kUnset) << "stress[" << t << "] beyond the last pass, " << where();
    } else {
      EXPECT_TRUE(s == kUnset || std::isnan(s) || s >= 0.0) << s << " " << where();
    }
  }
}

TEST(HostileInputs, StressDescentKeepsItsContractForEveryTargetDimension) {
  for (const auto& pattern : kPatterns) {
    for (int n : {1, 2, 3, 4}) {
      for (int m : {0, 1, 2, 3}) {
        for (int q : {-1, 0, 1, 2, n, n + 1, n + 4}) {
          for (int metric : {1, 0}) CheckDescent(pattern, m, n, {q, metric, 12, 0.1, 1e-6});
        }
      }
    }
  }
}

// n points have at most n principal coordinates; a larger q can only add
// zero coordinates, so every target distance and hence the whole run is
// that of q = n.
TEST(HostileInputs, StressDescentBeyondNDimensionsRunsAsWithN) {
  const int m = 3, n = 4, maxIterations = 15;
  for (int metric : {1, 0}) {
    std::vector<double> finalPoints[2], stresses[2];
    int statuses[2], iterations[2];
    for (int run = 0; run < 2; ++run) {
      Block points(kPatterns[2], Count(m, n)), coordinates({kUnset}, Count(n, n)),
          eigenvalues({kUnset}, n), stress({kUnset}, maxIterations);
      statuses[run] = Kruskal(points.get(), m, n, run == 0 ? n : n + 3, coordinates.get(),
                              eigenvalues.get(), metric, maxIterations, &iterations[run],
                              stress.get(), 0.05, 1e-9);
      finalPoints[run].assign(points.get(), points.get() + points.size);
      stresses[run].assign(stress.get(), stress.get() + stress.size);
    }
    EXPECT_EQ(statuses[0], statuses[1]);
    EXPECT_EQ(iterations[0], iterations[1]);
    EXPECT_GT(iterations[0], 0);
    EXPECT_EQ(finalPoints[0], finalPoints[1]);
    EXPECT_EQ(stresses[0], stresses[1]);
  }
}

TEST(HostileInputs, StressDescentEndsForOddStepsTolerancesAndLimits) {
  const double steps[] = {0.0, -1.0, 1e300, kNaN, kInf, 1e-300};
  const double tolerances[] = {0.0, -1.0, kNaN, kInf, 1e-300};
  const std::vector<double> pattern = kPatterns[2];
  for (int n : {1, 3, 4}) {
    for (int maxIterations : {-3, 0, 1, 25}) {
      for (double step : steps) {
        for (double tolerance : tolerances) {
          for (int metric : {1, 0}) {
            CheckDescent(pattern, 2, n, {2, metric, maxIterations, step, tolerance});
          }
        }
      }
    }
  }
}

}  // namespace
