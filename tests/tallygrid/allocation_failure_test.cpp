// Scratch that cannot be obtained: every export that allocates returns NaN,
// writes none of its outputs and releases what it took. The marginal
// homogeneity tests also see InvertMatrix's own scratch refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "allocation.h"
#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;

TEST(AllocationFailure, EveryRefusalGivesNaNAndReleasesEverything) {
  const auto t = ByRows(3, 3, {20, 5, 3, 4, 15, 6, 2, 3, 12});
  // The lambdas below copy this pointer, not the table, so t has to outlive cases.
  const double* p = t.data();
  struct Case {
    const char* name;
    std::function<double()> call;
    int requests;  // scratch requests of a successful call
  } cases[] = {
      {"ChiSquare", [=] { return ChiSquare(p, 3, 3); }, 2},
      {"LikelihoodRatio", [=] { return LikelihoodRatio(p, 3, 3); }, 2},
      {"CressieRead", [=] { return CressieRead(p, 3, 3, 0.5); }, 2},
      {"Hellinger", [=] { return Hellinger(p, 3, 3, 0.5); }, 2},
      {"Haberman", [=] { return Haberman(p, 3, 3); }, 2},
      {"Zelterman", [=] { return Zelterman(p, 3, 3); }, 2},
      {"SimonoffTsai", [=] { return SimonoffTsai(p, 3, 3); }, 4},
      {"StuartMaxwellTest", [=] { return StuartMaxwellTest(p, 3); }, 6},
      {"BhapkarTest", [=] { return BhapkarTest(p, 3); }, 6},
      {"FreemanHaltonMC", [=] { return FreemanHaltonMC(p, 3, 3, 20); }, 10},
      {"GailMantel", [=] { return GailMantel(p, 3, 3); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double result = 0.0;
    // The call stores into result by reference, and the harness runs the check straight after each
    // refused call, so the check sees that call's value and not the one from the free run.
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] { result = c.call(); }, [&](int k) { EXPECT_TRUE(std::isnan(result)) << "request " << k; });
    // The harness refuses only as many requests as its free run counted. Pinning the count keeps
    // the NaN check from passing vacuously, since a count of 0 would mean it never ran.
    EXPECT_EQ(requests, c.requests);
  }
}

TEST(AllocationFailure, OutputsStayUnwritten) {
  const auto t = ByRows(2, 3, {10, 20, 30, 15, 25, 5});
  double out = -7.0;
  double result = 0.0;
  // The sentinel is set again inside the call because the free run writes out; set once outside,
  // it would already be lost when the first refused run is checked.
  testsupport::ForEachRefusedAllocation([&] { out = -7.0; result = PearsonX(t.data(), 2, 3, &out); },
                                        [&](int) {
                                          EXPECT_TRUE(std::isnan(result));
                                          EXPECT_EQ(out, -7.0);
                                        });
  testsupport::ForEachRefusedAllocation([&] { out = -7.0; result = Cramer(t.data(), 2, 3, &out); },
                                        [&](int) {
                                          EXPECT_TRUE(std::isnan(result));
                                          EXPECT_EQ(out, -7.0);
                                        });
}

TEST(AllocationFailure, OrdinalMeasuresAndBowkerAllocateNothing) {
  const auto t = ByRows(3, 3, {20, 5, 3, 4, 15, 6, 2, 3, 12});
  double a, b;
  // With no requests the refusal loop has no rounds, so the check can be empty and the returned 0
  // is the whole assertion. The values of a and b are never read.
  EXPECT_EQ(testsupport::ForEachRefusedAllocation([&] { Kendall(t.data(), 3, 3, &a); }, [](int) {}), 0);
  EXPECT_EQ(testsupport::ForEachRefusedAllocation([&] { Somers(t.data(), 3, 3, &a, &b); }, [](int) {}), 0);
  EXPECT_EQ(testsupport::ForEachRefusedAllocation([&] { BowkerTest(t.data(), 3); }, [](int) {}), 0);
}

}  // namespace
