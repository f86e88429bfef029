// Counts whose products exceed 32 bits, or size_t on a 32-bit target: each
// export family must take its failure path rather than allocate a wrapped
// (too small) block and run past it.
//
// Every call passes a real count but tiny exact-size arrays, and the harness
// refuses any scratch request above 1 GiB, as a machine without that memory
// would. Where size_t is 64-bit the test also checks that the block was asked
// for at its true size (so the byte count did not wrap); where size_t is
// 32-bit (the Windows build) the byte count itself overflows and the request
// must never be made. Either way an export that computed a wrapped size would
// be granted a small block and then read the arrays out of bounds, which the
// address sanitizer reports, or would return an ordinary result, which the
// test reports.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "fitmodels.h"
#include "lifefit.h"
#include "proxmap.h"
#include "tallygrid.h"

namespace {

constexpr std::size_t kMemory = std::size_t{1} << 30;
constexpr double kUnset = -123.0;

// Marks a call whose counts are refused before any scratch is requested.
constexpr double kRefusedUpFront = 0.0;

struct SizeCase {
  const char* family;
  double bytes;                  // the largest block the call needs, in bytes
  std::function<bool()> failed;  // runs the call; true when it took its failure path
};

// Arrays far shorter than the counts say: the failure path must be taken
// before they are read.
std::vector<double> Tiny() { return std::vector<double>(4, 1.0); }
bool Untouched(const std::vector<double>& v) {
  for (double x : v)
    if (x != 1.0) return false;
  return true;
}

std::vector<SizeCase> Cases() {
  const double d = sizeof(double);
  const int kMany = 65537;  // k with (k - 1)^2 = 2^32 elements, n^2 > 2^32
  const int kWide = 65536;  // p with p^2 = 2^32 elements
  const double kSquare = d * 65536.0 * 65536.0;
  return {
      {"bellshape: copy of the sample, n = 2^31 - 1", d * INT_MAX, [] {
         std::vector<double> x = Tiny();
         double p = kUnset;
         return std::isnan(AndersonDarlingTest(x.data(), INT_MAX, &p)) && p == kUnset;
       }},
      {"bellshape: moment tests, n = 2^31 - 1", d * INT_MAX, [] {
         std::vector<double> x = Tiny();
         double p = kUnset;
         return std::isnan(DAgostinoTest(x.data(), INT_MAX, &p)) && p == kUnset;
       }},
      {"bellshape: Shapiro-Francia scores, n = 2^31 - 1", d * INT_MAX, [] {
         std::vector<double> x = Tiny();
         double p = kUnset;
         return std::isnan(ShapiroFranciaTest(x.data(), INT_MAX, &p)) && p == kUnset;
       }},
      {"bellshape: covariance of p = 2^16 variables (p·p)", d * 65536.0 * 65536.0, [=] {
         std::vector<double> x = Tiny();
         double p = kUnset;
         return std::isnan(MardiaSkewnessTest(x.data(), kMany, 65536, &p)) && p == kUnset;
       }},
      {"tallygrid: margins of a table with 2^31 - 1 rows", d * INT_MAX, [] {
         std::vector<double> t = Tiny();
         double chi = kUnset;
         return std::isnan(PearsonX(t.data(), INT_MAX, INT_MAX, &chi)) && chi == kUnset;
       }},
      {"tallygrid: table count, margins of 2^31 - 1 rows", d * INT_MAX, [] {
         std::vector<double> t = Tiny();
         return std::isnan(GailMantel(t.data(), INT_MAX, 2));
       }},
      {"tallygrid: Stuart-Maxwell covariance of k - 1 = 2^16 differences ((k-1)^2)",
       d * 65536.0 * 65536.0, [=] {
         std::vector<double> t = Tiny();
         return std::isnan(StuartMaxwellTest(t.data(), kMany));
       }},
      {"tallygrid: Bhapkar covariance of k - 1 = 2^16 differences ((k-1)^2)",
       d * 65536.0 * 65536.0, [=] {
         std::vector<double> t = Tiny();
         return std::isnan(BhapkarTest(t.data(), kMany));
       }},
      {"proxmap: classical scaling of n = 2^16 + 1 points (n·n)", d * kMany * kMany, [=] {
         std::vector<double> b = Tiny(), coordinates = Tiny(), eigenvalues = Tiny();
         int dimensions = -5;
         return Torgerson(b.data(), kMany, coordinates.data(), eigenvalues.data(), &dimensions) ==
                    STATLIBS_NO_MEMORY &&
                dimensions == 0;
       }},
      {"proxmap: stress descent of n = 2^16 + 1 points (n·n)", d * kMany * kMany, [=] {
         std::vector<double> points = Tiny(), coordinates = Tiny(), eigenvalues = Tiny(),
                             stress = Tiny();
         int iterations = -5;
         return Kruskal(points.data(), 2, kMany, 2, coordinates.data(), eigenvalues.data(), 1, 4,
                        &iterations, stress.data(), 0.1, 1e-6) == STATLIBS_NO_MEMORY &&
                iterations == -5 && stress[0] == 1.0;
       }},
      {"lifefit: lifetime fits, n = 2^31 - 1", d * INT_MAX, [] {
         std::vector<double> t = Tiny(), status = Tiny(), freq = Tiny(), x = Tiny();
         double rate = kUnset, shape = kUnset, criterion = kUnset;
         WeibullFitting(t.data(), status.data(), INT_MAX, freq.data(), x.data(), 4, &rate, &shape,
                        &criterion);
         return std::isnan(rate) && std::isnan(shape) && std::isnan(criterion) && Untouched(freq);
       }},
      // The pooled count itself would overflow an int index, so the test is
      // refused before any request is made.
      {"lifefit: pooled samples of 2 (2^31 - 1) lifetimes (sum beyond 32 bits)",
       kRefusedUpFront, [] {
         std::vector<double> t = Tiny(), status = Tiny();
         double p = kUnset;
         return std::isnan(GehanTest(t.data(), status.data(), INT_MAX, t.data(), status.data(),
                                     INT_MAX, &p)) &&
                p == kUnset;
       }},
      {"lifefit: Cox regression, n x p and p x p of 2^32 elements", kSquare, [=] {
         std::vector<double> t = Tiny(), status = Tiny(), z = Tiny(), beta = Tiny(), info = Tiny();
         int iterations = -5;
         return CoxHazard(t.data(), status.data(), z.data(), beta.data(), info.data(), kWide, kWide,
                          &iterations) == STATLIBS_NO_MEMORY &&
                iterations == -5 && Untouched(beta) && Untouched(info);
       }},
      {"fitmodels: least squares, X'X of p = 2^16 regressors (p·p)", kSquare, [=] {
         std::vector<double> y = Tiny(), x = Tiny(), b = Tiny(), inv = Tiny(), h = Tiny(), r = Tiny();
         return LinearRegression(y.data(), x.data(), b.data(), kWide, kMany, inv.data(), h.data(),
                                 r.data()) == STATLIBS_NO_MEMORY &&
                Untouched(b) && Untouched(inv) && Untouched(h) && Untouched(r);
       }},
      {"fitmodels: Durbin-Watson moments, X'X of k = 2^16 regressors (k·k)", kSquare, [=] {
         std::vector<double> x = Tiny();
         double mean = kUnset, variance = kUnset;
         return DurbinWatsonBetaPars(x.data(), kWide, kMany, &mean, &variance) ==
                    STATLIBS_NO_MEMORY &&
                mean == kUnset && variance == kUnset;
       }},
      {"fitmodels: logistic regression, Hessian of p = 2^16 coefficients (p·p)", kSquare, [=] {
         std::vector<double> y = Tiny(), x = Tiny(), b = Tiny(), v = Tiny();
         int iterations = 25;
         return LogisticRegression(y.data(), x.data(), b.data(), kWide, kMany, &iterations,
                                   v.data()) == STATLIBS_NO_MEMORY &&
                iterations == 25 && Untouched(b) && Untouched(v);
       }},
      {"fitmodels: group covariances of p = 2^16 variables (g·p·p)", kSquare, [=] {
         std::vector<double> data = Tiny(), cov = Tiny(), means = Tiny(), roots = Tiny();
         const int sizes[2] = {2, 2}, indices[4] = {1, 2, 3, 4};
         return LDA(data.data(), kMany, kWide, sizes, 2, indices, cov.data(), means.data(),
                    roots.data()) == STATLIBS_NO_MEMORY &&
                Untouched(cov) && Untouched(means) && Untouched(roots);
       }},
      {"fitmodels: classification scores of g = 2^31 - 1 groups", d * INT_MAX, [] {
         std::vector<double> x = Tiny(), functions = Tiny();
         int group = -5;
         double posterior = kUnset;
         return FDAClass(x.data(), functions.data(), 1, INT_MAX, &group, &posterior) ==
                    STATLIBS_NO_MEMORY &&
                group == -5 && posterior == kUnset;
       }},
      {"fitmodels: normal-model classification, p x p inverse of 2^32 elements", kSquare, [=] {
         std::vector<double> x = Tiny(), cov = Tiny(), means = Tiny(), roots = Tiny();
         int group = -5;
         double posterior = kUnset;
         return LDAClass(x.data(), cov.data(), means.data(), roots.data(), kWide, 2, &group,
                         &posterior) == STATLIBS_NO_MEMORY &&
                group == -5 && posterior == kUnset;
       }},
  };
}

TEST(Sizes, CountsBeyondMemoryOrSizeTTakeTheFailurePath) {
  for (const SizeCase& c : Cases()) {
    testsupport::ResetAllocations();
    testsupport::RefuseRequestsAbove(kMemory);
    EXPECT_TRUE(c.failed()) << c.family;
    EXPECT_EQ(testsupport::BlocksOutstanding(), 0) << c.family;
    const double largest = static_cast<double>(testsupport::LargestRequest());
    if (c.bytes == kRefusedUpFront) {
      EXPECT_EQ(largest, 0.0) << c.family;
    } else if (c.bytes <= static_cast<double>(SIZE_MAX)) {
      // The block was asked for at its full size, not a wrapped one.
      EXPECT_GE(largest, c.bytes) << c.family;
    } else {
      // 32-bit size_t: the byte count overflows and no request is made.
      EXPECT_LE(largest, kMemory) << c.family;
    }
    testsupport::ResetAllocations();
  }
}

}  // namespace
