// The host-support distribution functions: values against SciPy 1.10.1
// (each case gives the scipy.stats call), far tails included, and every
// export over hostile arguments, where each call returns, writes exactly its
// n outputs and gives NaN or a probability in [0, 1] (a quantile: NaN or any
// double of the right sign). Run under ASan+UBSan to catch faults.
#include "statlibs_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "exact_block.h"

namespace {

using namespace testsupport;

// Sends one scalar through the array export that matches the SciPy name, with a count of 1. The
// parameters a and b are passed only where the distribution takes them, so the table can fill the
// rest with 0. A name that matches no branch leaves kUnset in out and returns it.
double Evaluate(const char* fn, double x, double a, double b) {
  double out = kUnset;
  const std::string name(fn);
  if (name == "norm.cdf") NormalLowerTails(&x, 1, &out);
  if (name == "norm.sf") NormalUpperTails(&x, 1, &out);
  if (name == "norm.ppf") NormalQuantiles(&x, 1, &out);
  if (name == "chi2.sf") ChiSquareUpperTails(&x, &a, 1, &out);
  if (name == "t.cdf") StudentLowerTails(&x, &a, 1, &out);
  if (name == "t.sf") StudentUpperTails(&x, &a, 1, &out);
  if (name == "f.sf") FisherUpperTails(&x, &a, &b, 1, &out);
  return out;
}

TEST(HostDistributions, AgreeWithScipyIntoTheTails) {
  const struct {
    const char* fn;
    double x, a, b, expected;
  } cases[] = {
      {"norm.sf", 1.959963984540054, 0, 0, 0.025},               // scipy.stats.norm.sf(1.959963984540054)
      {"norm.sf", 8.0, 0, 0, 6.22096057427174e-16},              // scipy.stats.norm.sf(8.0)
      {"norm.sf", 37.0, 0, 0, 5.7255712225239266e-300},          // scipy.stats.norm.sf(37.0)
      {"norm.sf", -1.5, 0, 0, 0.9331927987311419},               // scipy.stats.norm.sf(-1.5)
      {"norm.cdf", -20.0, 0, 0, 2.7536241186061556e-89},         // scipy.stats.norm.cdf(-20.0)
      {"norm.cdf", 0.3, 0, 0, 0.6179114221889526},               // scipy.stats.norm.cdf(0.3)
      {"norm.ppf", 1e-300, 0, 0, -37.0470962993612},             // scipy.stats.norm.ppf(1e-300)
      {"norm.ppf", 0.025, 0, 0, -1.9599639845400545},            // scipy.stats.norm.ppf(0.025)
      {"norm.ppf", 0.999999, 0, 0, 4.753424308817087},           // scipy.stats.norm.ppf(0.999999)
      {"chi2.sf", 250.0, 3.0, 0, 6.543750030967994e-54},         // scipy.stats.chi2.sf(250.0, 3.0)
      {"chi2.sf", 1400.0, 40.0, 0, 9.496509257385978e-268},      // scipy.stats.chi2.sf(1400.0, 40.0)
      {"chi2.sf", 0.5, 2.5, 0, 0.8638836284585889},              // scipy.stats.chi2.sf(0.5, 2.5)
      {"t.sf", 40.0, 5.0, 0, 9.205981085886476e-08},             // scipy.stats.t.sf(40.0, 5.0)
      {"t.sf", 2.5, 3000.0, 0, 0.006236161889520363},            // scipy.stats.t.sf(2.5, 3000.0)
      {"t.sf", 1.0, 0.5, 0, 0.30112161084132205},                // scipy.stats.t.sf(1.0, 0.5)
      {"t.cdf", -8.0, 10.0, 0, 5.887471394833078e-06},           // scipy.stats.t.cdf(-8.0, 10.0)
      {"f.sf", 3.2, 3.0, 30.0, 0.03735765136716715},             // scipy.stats.f.sf(3.2, 3.0, 30.0)
      {"f.sf", 1.1, 50.0, 2000.0, 0.2940555420004857},           // scipy.stats.f.sf(1.1, 50.0, 2000.0)
      {"f.sf", 0.3, 0.5, 0.7, 0.571304488490303},                // scipy.stats.f.sf(0.3, 0.5, 0.7)
  };
  for (const auto& c : cases) {
    const double got = Evaluate(c.fn, c.x, c.a, c.b);
    // Comparing the ratio with 1 makes the tolerance relative, which the tails need: with 5.7e-300
    // expected, an absolute 1e-12 would accept a result of 0, whereas here 0 / 5.7e-300 = 0 fails.
    // The division requires each expected value to be nonzero.
    EXPECT_NEAR(got / c.expected, 1.0, 1e-12) << c.fn << "(" << c.x << ", " << c.a << ", " << c.b << ")";
  }
}

TEST(HostDistributions, ArraysInPlaceAndEmptyCounts) {
  // out may be an input array; n <= 0 writes nothing.
  std::vector<double> v = {0.025, 0.5, 0.975};
  // Input and output are the same array, so each probability has to be read before its quantile
  // overwrites it.
  NormalQuantiles(v.data(), 3, v.data());
  EXPECT_NEAR(v[0], -1.9599639845400545, 4e-15);
  // The median is compared exactly; its neighbours get 4e-15, about 18 spacings of a double near
  // 1.96.
  EXPECT_EQ(v[1], 0.0);
  EXPECT_NEAR(v[2], 1.959963984540054, 4e-15);
  // INT_MIN has no positive counterpart in int, and any negative count turned into an unsigned
  // size would become huge.
  for (int n : {0, -1, INT_MIN}) {
    double out = kUnset, x = 1.0, d = 2.0;
    NormalUpperTails(&x, n, &out);
    FisherUpperTails(&x, &d, &d, n, &out);
    EXPECT_EQ(out, kUnset);
  }
}

TEST(HostileInputs, EveryExportReturnsNaNOrAProbability) {
  const std::vector<double> values = {0.0,  -0.0,  0.5,  1.0,   -2.5,       kNaN, kInf,
                                      -kInf, 1e300, 1e-300, kSubnormal, 1e7,  -1e300};
  const std::size_t k = values.size();
  // Every pair and triple of the values, as parallel arrays.
  std::vector<double> xs, as, bs;
  // b varies fastest and x slowest, so a reported element i splits as 169 * ix + 13 * ia + ib over
  // the 13 values. Element 200 = 169 + 26 + 5 is x = -0.0, a = 0.5, b = NaN.
  for (double x : values)
    for (double a : values)
      for (double b : values) {
        xs.push_back(x);
        as.push_back(a);
        bs.push_back(b);
      }
  const int n = static_cast<int>(k * k * k);
  const Block x(xs), a(as), b(bs);
  auto probabilities = [&](const Block& out, bool quantile) {
    for (int i = 0; i < n; ++i) {
      const double v = out.get()[i];
      if (quantile) {
        // A quantile has no fixed range to test against, so this checks only that the element no
        // longer holds kUnset.
        EXPECT_TRUE(std::isnan(v) || v != kUnset) << i;
      } else {
        // NaN fails both comparisons and therefore needs its own test. An element never written is
        // caught here as long as kUnset lies outside [0, 1].
        EXPECT_TRUE(std::isnan(v) || (v >= 0.0 && v <= 1.0)) << "element " << i << ": " << v;
      }
    }
  };
  using OneArg = void(STATLIBS_CALL*)(const double*, int, double*);
  using TwoArgs = void(STATLIBS_CALL*)(const double*, const double*, int, double*);
  // The casts give the list a single element type, calling convention included, and let the loop
  // recognise the quantile function by its address.
  for (OneArg f : {OneArg(NormalLowerTails), OneArg(NormalUpperTails), OneArg(NormalQuantiles)}) {
    // Each function gets a new output block, so results left by an earlier one cannot hide
    // elements this one failed to write.
    Block out(std::vector<double>{kUnset}, n);
    f(x.get(), n, out.get());
    probabilities(out, f == OneArg(NormalQuantiles));
  }
  for (TwoArgs f : {TwoArgs(ChiSquareUpperTails), TwoArgs(StudentLowerTails), TwoArgs(StudentUpperTails)}) {
    Block out(std::vector<double>{kUnset}, n);
    f(x.get(), a.get(), n, out.get());
    probabilities(out, false);
  }
  Block out(std::vector<double>{kUnset}, n);
  FisherUpperTails(x.get(), a.get(), b.get(), n, out.get());
  probabilities(out, false);
  // All seven exports share these input blocks, so one check at the end covers every call, though
  // it does not tell which call changed them.
  EXPECT_TRUE(x.Unchanged() && a.Unchanged() && b.Unchanged());
}

}  // namespace
