// Scratch that cannot be obtained: every export returns -1, releases all it
// took and leaves every output as it was, for each of its scratch requests
// in turn (those of the kernel's eigen-solver inside CDA included).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "allocation.h"
#include "fitmodels.h"

namespace {

constexpr double kUnset = -123.0;

// Output arrays filled with the sentinel, and a check that they still are.
struct Outputs {
  std::vector<std::vector<double>> arrays;
  int count = -77;

  explicit Outputs(std::initializer_list<std::size_t> sizes) {
    for (std::size_t n : sizes) arrays.emplace_back(n, kUnset);
  }
  double* operator[](std::size_t i) { return arrays[i].data(); }
  void Reset(int c) {
    for (auto& a : arrays) a.assign(a.size(), kUnset);
    count = c;
  }
  bool Untouched(int c) const {
    for (const auto& a : arrays)
      for (double v : a)
        if (v != kUnset) return false;
    return count == c;
  }
};

TEST(AllocationFailure, EveryRefusalReturnsMinusOneAndWritesNothing) {
  // Three groups of four observations in two variables; x as a design
  // matrix of 12 rows with an intercept column.
  const std::vector<double> data = {1, 2, 3, 2, 5, 6, 7, 6, 3, 4, 2, 3,
                                    2, 3, 3, 1, 6, 5, 7, 8, 6, 7, 6, 8};
  std::vector<double> design(24, 1.0);
  for (int t = 0; t < 12; ++t) design[12 + t] = data[t];
  const std::vector<double> y = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1};
  const std::vector<int> sizes = {4, 4, 4};
  std::vector<int> index(12);
  for (int i = 0; i < 12; ++i) index[i] = i + 1;
  const int p = 2, g = 3;

  // A fitted model of each kind for the classifiers.
  std::vector<double> fda(3 * g), cov(g * p * p), means(p * g), roots(g), cda(3 * p),
      centroids(p * g);
  ASSERT_EQ(FDA(data.data(), 12, p, sizes.data(), g, index.data(), fda.data()), 0);
  ASSERT_EQ(LDA(data.data(), 12, p, sizes.data(), g, index.data(), cov.data(), means.data(),
                roots.data()),
            0);
  ASSERT_EQ(CDA(data.data(), 12, p, sizes.data(), g, index.data(), cda.data(), centroids.data()),
            0);
  const double x[2] = {4, 5};

  Outputs out({12, 12, 12, 12});
  struct Case {
    const char* name;
    std::function<int()> call;
    int requests;
  };
  const std::vector<Case> cases = {
      {"LinearRegression",
       [&] { return LinearRegression(y.data(), design.data(), out[0], p, 12, out[1], out[2], out[3]); },
       3},
      {"DurbinWatsonBetaPars", [&] { return DurbinWatsonBetaPars(design.data(), p, 12, out[0], out[1]); },
       8},
      {"PoissonRegression",
       [&] { return PoissonRegression(y.data(), design.data(), out[0], p, 12, &out.count, out[1]); }, 5},
      {"LogisticRegression",
       [&] { return LogisticRegression(y.data(), design.data(), out[0], p, 12, &out.count, out[1]); }, 5},
      {"ProbitRegression",
       [&] { return ProbitRegression(y.data(), design.data(), out[0], p, 12, &out.count, out[1]); }, 5},
      {"FDA", [&] { return FDA(data.data(), 12, p, sizes.data(), g, index.data(), out[0]); }, 5},
      {"LDA",
       [&] { return LDA(data.data(), 12, p, sizes.data(), g, index.data(), out[0], out[1], out[2]); }, 2},
      // eight blocks of its own, two of the generalized eigen-solver, one of
      // the inversion and two of the Jacobi solver inside it
      {"CDA", [&] { return CDA(data.data(), 12, p, sizes.data(), g, index.data(), out[0], out[1]); }, 13},
      {"FDAClass",
       [&] { return FDAClass(x, fda.data(), p, g, reinterpret_cast<int*>(&out.count), out[0]); }, 2},
      {"LDAClass",
       [&] {
         return LDAClass(x, cov.data(), means.data(), roots.data(), p, g, &out.count, out[0]);
       },
       5},
      {"CDAClass", [&] { return CDAClass(x, centroids.data(), cda.data(), p, g, &out.count); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          out.Reset(50);
          status = c.call();
        },
        [&](int k) {
          EXPECT_EQ(status, -1) << "request " << k;
          EXPECT_TRUE(out.Untouched(50)) << "request " << k;
        });
    EXPECT_EQ(requests, c.requests);
  }
}

}  // namespace
