// Stress descent: the iteration limits, one pass against an independent
// transcription, the configuration that already lies in q dimensions, the
// rising stress of an overshooting step, convergence, coincident points and
// the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "allocation.h"
#include "internal.h"
#include "oracles/kruskal.h"
#include "proxmap.h"
#include "same_bits.h"
#include "lane_widths.h"

namespace {

const double kMarker = -12345.0;

struct Descent {
  std::vector<double> points, coords, lambda, stress;
  int iterations = -1;
  int status = 1;
};

Descent Descend(const std::vector<double>& points, int m, int q, int metric, int limit, double step,
            double tolerance) {
  const int n = static_cast<int>(points.size()) / m;
  Descent r;
  r.points = points;
  r.coords.assign(n * n, kMarker);
  r.lambda.assign(n, kMarker);
  r.stress.assign(limit > 0 ? limit : 1, kMarker);
  r.status = Kruskal(r.points.data(), m, n, q, r.coords.data(), r.lambda.data(), metric, limit,
                     &r.iterations, r.stress.data(), step, tolerance);
  return r;
}

// (0,0), (4,0), (1,3) scaled to one dimension.
const std::vector<double> kTriangle = {0, 0, 4, 0, 1, 3};

TEST(Kruskal, NoIterationsAllowed) {
  for (int limit : {0, -5}) {
    const Descent r = Descend(kTriangle, 2, 1, 1, limit, 0.5, 1e-6);
    EXPECT_EQ(r.status, STATLIBS_ITERATION_LIMIT);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.points, kTriangle);
    for (double c : r.coords) EXPECT_EQ(c, kMarker);
    for (double l : r.lambda) EXPECT_EQ(l, kMarker);
    EXPECT_EQ(r.stress[0], kMarker);
  }
}

// One pass and one step, limit 1: stress, eigenvalues and the moved points
// from reference_stress.py (cyclic Jacobi to 1e-15, formulas transcribed in
// Python). The library's Jacobi iteration stops once the off-diagonal norm is
// at most 1e-6, which leaves the eigenvectors, and so the targets, accurate to
// about 1e-6 / (eigenvalue gap); 1e-7 allows for that. Metric 2 and 5 are
// both city-block and give the same bits.
TEST(Kruskal, SinglePassMatchesReference) {
  struct Case {
    int metric;
    double lambda0, lambda1, stress;
    double moved[6];
  };
  const Case cases[] = {
      {1, 9.7370341836426526, 4.929632483024009, 0.40355036722625431,
       {0.062043269972757352, 0.16782908762374629, 3.9923714089994937, 0.0015283502356641767,
        0.94558532102774873, 2.8306425621405893}},
      {2, 18.0, 14.0 / 3, 0.17149858514250896,
       {0.014705882352941187, 0.0, 3.9926470588235294, -0.0073529411764705751,
        0.99264705882352944, 2.9926470588235294}},
  };
  for (const Case& c : cases) {
    const Descent r = Descend(kTriangle, 2, 1, c.metric, 1, 0.5, 1e-6);
    EXPECT_EQ(r.status, STATLIBS_ITERATION_LIMIT) << c.metric;
    EXPECT_EQ(r.iterations, 1);
    EXPECT_NEAR(r.stress[0], c.stress, 1e-7) << c.metric;
    EXPECT_NEAR(r.lambda[0], c.lambda0, 1e-9) << c.metric;
    EXPECT_NEAR(r.lambda[1], c.lambda1, 1e-9) << c.metric;
    EXPECT_NEAR(r.lambda[2], 0.0, 1e-9) << c.metric;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.points[k], c.moved[k], 1e-7) << c.metric << " " << k;
  }
  const Descent two = Descend(kTriangle, 2, 1, 2, 1, 0.5, 1e-6);
  const Descent five = Descend(kTriangle, 2, 1, 5, 1, 0.5, 1e-6);
  EXPECT_EQ(two.points, five.points);
  EXPECT_EQ(two.stress, five.stress);
}

// Points that already lie in q = m = 2 dimensions are reproduced by their
// own classical scaling: the stress is only the residue of the eigen-solver's
// 1e-6 stopping rule (a few 1e-10 here), and the step is as small. Stress is
// free of the unit, so the stress is as small for the points measured in
// units of 1e-4, where the entries of B are below that stopping rule as they
// stand. (The step is not free of the unit: with a fixed step size it grows
// as 1/unit.)
TEST(Kruskal, ConfigurationAlreadyInTargetDimension) {
  const std::vector<double> plane = {0, 0, 4, 0, 1, 3, -2, 5, 3, -1, 2.5, 2};
  for (double unit : {1.0, 1e-4}) {
    std::vector<double> points = plane;
    for (double& x : points) x *= unit;
    const Descent r = Descend(points, 2, 2, 1, 1, 0.5, 1e-6);
    EXPECT_EQ(r.status, STATLIBS_ITERATION_LIMIT) << unit;
    EXPECT_LT(r.stress[0], 1e-8) << unit;
    if (unit == 1.0) {
      for (std::size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(r.points[k], points[k], 1e-8);
    }
  }
}

// A step far too long overshoots: the second pass has the larger stress, the
// call stops there with -4 and *iterations = 1 (the rising pass), and the
// configuration is the one after the single step taken.
TEST(Kruskal, OvershootingStepRaisesStress) {
  struct Case {
    std::vector<double> points;
    int metric;
    double step;
  };
  const Case cases[] = {{{0, 0, 4, 0, 1, 3, -2, 5, 3, -1}, 1, 30.0}, {kTriangle, 2, 200.0}};
  for (const Case& c : cases) {
    const Descent oneStep = Descend(c.points, 2, 1, c.metric, 1, c.step, 1e-6);
    const Descent r = Descend(c.points, 2, 1, c.metric, 20, c.step, 1e-6);
    EXPECT_EQ(r.status, STATLIBS_FIT_WORSE) << c.metric;
    EXPECT_EQ(r.iterations, 1) << c.metric;
    EXPECT_GT(r.stress[1], r.stress[0]) << c.metric;
    EXPECT_EQ(r.stress[0], oneStep.stress[0]) << c.metric;
    EXPECT_EQ(r.points, oneStep.points) << c.metric;
    EXPECT_EQ(r.stress[2], kMarker) << c.metric;
  }
}

// A step of 5 flattens the triangle towards a line in two passes; the third
// changes the stress by less than the tolerance (relative 6e-4 < 1e-3) and
// the run ends converged, the stress of that last pass recorded, no more.
TEST(Kruskal, ConvergesWhenStressSettles) {
  const double tolerance = 1e-3;
  const Descent r = Descend(kTriangle, 2, 1, 1, 50, 5.0, tolerance);
  ASSERT_EQ(r.status, STATLIBS_OK);
  ASSERT_GE(r.iterations, 1);
  for (int t = 1; t <= r.iterations; ++t) EXPECT_LE(r.stress[t], r.stress[t - 1]) << t;
  EXPECT_LT(std::fabs(1.0 - r.stress[r.iterations] / r.stress[r.iterations - 1]), tolerance);
  EXPECT_LT(r.stress[r.iterations], r.stress[0]);
  EXPECT_EQ(r.stress[r.iterations + 1], kMarker);
}

// A city-block step of 60 moves the triangle to (30, 0, 53, -15, 2, 36)/17
// (reference_stress.py), three points whose city-block distances add up,
// d01 + d02 = d12: a line in that metric, reproduced exactly by the
// one-dimensional scaling. The second pass has stress 0 and takes a null
// step; the third, with a previous stress of exactly 0, counts as converged
// instead of forming 0/0.
TEST(Kruskal, PreviousStressZeroCountsAsConverged) {
  const Descent r = Descend(kTriangle, 2, 1, 2, 10, 60.0, 1e-6);
  const double moved[] = {30.0 / 17, 0.0, 53.0 / 17, -15.0 / 17, 2.0 / 17, 36.0 / 17};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.points[k], moved[k], 1e-12) << k;
  ASSERT_EQ(r.stress[1], 0.0) << "the moved points are no longer reproduced exactly";
  EXPECT_EQ(r.status, STATLIBS_OK);
  EXPECT_EQ(r.iterations, 2);
  EXPECT_EQ(r.stress[2], 0.0);
  EXPECT_EQ(r.stress[3], kMarker);
}

// All points at one place (sum d^2 = 0), and a single point: the stress is
// 0, the run ends converged in its first pass without a step, and nothing
// written is NaN.
TEST(Kruskal, CoincidentPoints) {
  const std::vector<std::vector<double>> configurations = {{1, 2, 1, 2, 1, 2}, {1, 2}};
  for (const auto& points : configurations) {
    for (int metric : {1, 2}) {
      const Descent r = Descend(points, 2, 1, metric, 10, 0.5, 1e-6);
      EXPECT_EQ(r.status, STATLIBS_OK);
      EXPECT_EQ(r.iterations, 0);
      EXPECT_EQ(r.stress[0], 0.0);
      EXPECT_EQ(r.stress[1], kMarker);
      EXPECT_EQ(r.points, points);
      for (double c : r.coords) EXPECT_FALSE(std::isnan(c));
      for (double l : r.lambda) EXPECT_EQ(l, 0.0);
    }
  }
}

// Allocation failure: -1 and nothing leaked for every request, here or in
// the scaling inside the loop; a refusal of the descent's own scratch (the
// first four requests) leaves everything unwritten, *iterations included.
TEST(Kruskal, AllocationFailure) {
  std::vector<double> points, coords(9), lambda(3), stress(3);
  int iterations = 0, status = 0;
  testsupport::ForEachRefusedAllocation(
      [&] {
        points = kTriangle;
        for (double& s : stress) s = kMarker;
        iterations = -1;
        status = Kruskal(points.data(), 2, 3, 1, coords.data(), lambda.data(), 1, 3, &iterations,
                         stress.data(), 0.5, 1e-6);
      },
      [&](int k) {
        EXPECT_EQ(status, STATLIBS_NO_MEMORY) << k;
        if (k < 5) {
          EXPECT_EQ(iterations, -1) << k;
          EXPECT_EQ(points, kTriangle) << k;
          EXPECT_EQ(stress[0], kMarker) << k;
        } else {
          EXPECT_GE(iterations, 0) << k;
          if (iterations < 3) {
            EXPECT_EQ(stress[iterations], kMarker) << k;
          }
        }
      });
}

}  // namespace


using testsupport::BitIdentical;

// The faster descent (distances formed once per pair when no coordinate is
// NaN, the centring's row sums shared with its column sums, the step's pair
// weight shared by the coordinates, the step formed four points at a time
// with the target distances, the eigenvalue sort finished only for the last
// pass) against the oracle, bit for bit in every output, on clouds with
// tied and coincident points, extreme scales, infinite and NaN coordinates,
// in 1 to 6 dimensions (the fused step covers 1 to 4), n a multiple of 4 or
// not, both metrics, q above n; with the four-lane loops where the
// processor has them and with the two-lane ones.
TEST(Kruskal, SameBitsAsTheDescentAsFirstWritten) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Case {
    int n, m, q;
    double scale;
    int special;  // 0 none, 1 ties on a grid, 2 an infinite coordinate, 3 a NaN, 4 duplicates
  };
  const Case cases[] = {
      {40, 3, 2, 1.0, 0},    {40, 3, 2, 1.0, 1},    {33, 1, 1, 1.0, 1},     {25, 2, 3, 1e-150, 0},
      {25, 4, 2, 1e150, 0},  {30, 5, 2, 1.0, 4},    {30, 6, 3, 1.0, 1},     {20, 3, 2, 1.0, 2},
      {20, 3, 2, 1.0, 3},    {3, 2, 5, 1.0, 0},     {70, 3, 2, 1e-3, 4},    {70, 2, 1, 1.0, 1},
      {23, 3, 2, 1.0, 0},    {16, 2, 2, 1.0, 4},    {24, 1, 2, 1.0, 0},
  };
  unsigned state = 12345u;
  auto uniform = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (const Case& c : cases) {
    std::vector<double> points(static_cast<std::size_t>(c.n) * c.m);
    for (double& x : points) {
      const double u = uniform();
      x = c.scale * (c.special == 1 ? std::floor(4.0 * u) : u - 0.5);
    }
    if (c.special == 4) {
      for (int i = 0; i < c.n / 2; ++i) {
        for (int k = 0; k < c.m; ++k) points[(2 * i + 1) * c.m + k] = points[2 * i * c.m + k];
      }
    }
    if (c.special == 2) points[5] = inf, points[7] = -inf;
    if (c.special == 3) points[4] = nan;
    for (int metric : {1, 2}) {
      for (double tolerance : {0.0, 1e-4}) {
        const int limit = 6;
        const std::size_t nn = static_cast<std::size_t>(c.n) * c.n;
        // One run's outputs, from marked buffers.
        struct Run {
          std::vector<double> p, coords, lambda, stress;
          int status = 0, iterations = -1;
        };
        auto run = [&](auto descent) {
          Run r{points, std::vector<double>(nn, kMarker), std::vector<double>(c.n, kMarker),
                std::vector<double>(limit, kMarker)};
          r.status = descent(r.p.data(), c.m, c.n, c.q, r.coords.data(), r.lambda.data(), metric,
                             limit, &r.iterations, r.stress.data(), 0.05, tolerance);
          return r;
        };
        auto expectSame = [](const Run& x, const Run& y) {
          EXPECT_EQ(x.status, y.status);
          EXPECT_EQ(x.iterations, y.iterations);
          EXPECT_TRUE(BitIdentical(x.p, y.p));
          EXPECT_TRUE(BitIdentical(x.coords, y.coords));
          EXPECT_TRUE(BitIdentical(x.lambda, y.lambda));
          EXPECT_TRUE(BitIdentical(x.stress, y.stress));
        };
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " m " << c.m << " special "
                                          << c.special << " metric " << metric);
        const Run plain = run(oracle::Kruskal);
        expectSame(run(Kruskal), plain);
        for (kernel::Lanes lanes : testsupport::SupportedLanes()) {  // every width the machine has
          SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes));
          expectSame(run([lanes](double* pts, int m, int n, int q, double* co, double* la, int me,
                                 int li, int* it, double* st, double step, double tol) {
                       return proxmap::StressDescent(pts, m, n, q, co, la, me, li, it, st, step,
                                                     tol, lanes);
                     }),
                     plain);
        }
      }
    }
  }
}

// A scaling that fails in a later pass (its scratch refused) leaves the
// eigenvalues and the configuration of the pass before it, as the oracle run
// for that many passes has them.
TEST(Kruskal, FailedScalingKeepsThePreviousPass) {
  const int n = 9, m = 3, q = 2, limit = 4;
  std::vector<double> start(n * m);
  for (int k = 0; k < n * m; ++k) start[k] = std::sin(1.7 * k + 0.3) * (1 + k % 4);
  std::vector<double> points, coords(n * n), lambda(n), stress(limit);
  int iterations = -1, status = 0, later = 0;
  testsupport::ForEachRefusedAllocation(
      [&] {
        points = start;
        lambda.assign(n, kMarker);
        iterations = -1;
        status = Kruskal(points.data(), m, n, q, coords.data(), lambda.data(), 1, limit,
                         &iterations, stress.data(), 1e-3, 0.0);
      },
      [&](int k) {
        ASSERT_EQ(status, STATLIBS_NO_MEMORY) << k;
        if (iterations < 1) return;
        ++later;
        std::vector<double> p2 = start, c2(n * n), l2(n), s2(limit);
        int i2 = -1;
        oracle::Kruskal(p2.data(), m, n, q, c2.data(), l2.data(), 1, iterations, &i2, s2.data(),
                      1e-3, 0.0);
        EXPECT_TRUE(BitIdentical(points, p2)) << k;
        EXPECT_TRUE(BitIdentical(lambda, l2)) << k;
      });
  EXPECT_GT(later, 0);
}
