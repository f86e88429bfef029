// Every export over degenerate and extreme inputs: NaN, infinities, huge,
// tiny and subnormal values, zero and constant columns, negative and zero
// counts, group sizes below 1, row numbers outside the data, iteration
// limits below 1, and model arrays that no fit produces (zero, negative or
// non-finite root determinants and covariances). Only the calling contract
// is checked: each call returns a documented status; it touches only the
// arrays its counts name (exact-size heap blocks, so the address sanitizer
// catches a stray access); inputs stay unchanged; a chosen group lies in
// 1 ... g and a posterior is NaN or in (0, 1]. Run under ASan+UBSan.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "exact_block.h"
#include "export_registry.h"
#include "fitmodels.h"

namespace {

using namespace testsupport;

// Sweeps every fit and classifier over combinations of value patterns and dimensions. Each test
// sizes its blocks with Count, repeats a short pattern through the inputs and fills the outputs
// with kUnset, then checks the status, the inputs and, for certain statuses, that the outputs
// still hold the fill. Count returns 0 as soon as one factor is not positive, so p = -1 gives an
// empty p x p block, not one of (-1)(-1) = 1 element.
std::size_t Count(long long a, long long b = 1, long long c = 1) {
  return a > 0 && b > 0 && c > 0 ? static_cast<std::size_t>(a * b * c) : 0;
}

bool Among(int s, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (s == a) return true;
  return false;
}

// Exact-size block of ints, like Block for doubles.
struct IntBlock {
  // The pattern repeats to length n, and an empty one gives zeros instead of a modulo by zero. The
  // copy is taken only after the fill, so it is the reference for Unchanged.
  IntBlock(const std::vector<int>& pattern, std::size_t n) : size(n), data(new int[n]) {
    for (std::size_t c = 0; c < n; ++c) data[c] = pattern.empty() ? 0 : pattern[c % pattern.size()];
    copy.assign(data.get(), data.get() + n);
  }
  bool Unchanged() const { return std::vector<int>(data.get(), data.get() + size) == copy; }
  int* get() const { return data.get(); }
  std::size_t size;
  std::unique_ptr<int[]> data;
  std::vector<int> copy;
};

// Patterns wrap around the whole block, so {1, 2} with n = p = 2 gives two equal columns and a
// singular X'X. Squares of 1e300 overflow and those of 1e-300 vanish. The square of 1e154 is
// finite, but with n = 5, p = 1 it occurs twice, and the sum 2e308 overflows.
const std::vector<std::vector<double>> kPatterns = {
    {0.0},
    {1.0},
    {0.0, 1.0, 3.0, -2.0, 5.0, 0.5, -1.5, 1.0},
    {1.0, 2.0},
    {kNaN, 1.0, 0.0},
    {kInf, 0.0, -1.0, 1.0},
    {-kInf, 1.0},
    {1e300, -1e300, 1.0, 0.0},
    {1e-300, kSubnormal, 0.0, -1e-300, 1.0},
    {1e154, 1.0, 0.0, 3.0},
    {800.0, -800.0, 1.0, 0.0},  // linear predictors beyond the range of exp
};

TEST(HostileInputs, LeastSquaresAndDurbinWatson) {
  for (const auto& pattern : kPatterns) {
    for (int n : {-1, 0, 1, 2, 5}) {
      for (int p : {-1, 0, 1, 2, 3}) {
        Block y(pattern, Count(n)), x(pattern, Count(n, p)), b({kUnset}, Count(p)),
            inv({kUnset}, Count(p, p)), h({kUnset}, Count(n)), root({kUnset}, Count(p));
        const int s = LinearRegression(y.get(), x.get(), b.get(), p, n, inv.get(), h.get(), root.get());
        EXPECT_TRUE(Among(s, {0, -1, -2})) << s;
        EXPECT_TRUE(y.Unchanged() && x.Unchanged());
        // The inverse is left out on purpose: a singular X'X may leave partial values in inv,
        // while the other outputs must stay untouched.
        if (s != 0) {
          EXPECT_TRUE(b.Unchanged() && h.Unchanged() && root.Unchanged());
        }
        // Reset for each design, so a value from an earlier success cannot pass for a write by a
        // failed call.
        double mean = kUnset, variance = kUnset;
        const int t = DurbinWatsonBetaPars(x.get(), p, n, &mean, &variance);
        EXPECT_TRUE(Among(t, {0, -1, -2})) << t;
        EXPECT_TRUE(x.Unchanged());
        if (t != 0) {
          EXPECT_TRUE(mean == kUnset && variance == kUnset);
        }
      }
    }
  }
}

TEST(HostileInputs, GeneralizedLinearModels) {
  for (const auto& model : exportregistry::Of<exportregistry::role::GeneralizedLinearModel>(
           exportregistry::lib::fitmodels{})) {
    const auto fit = model.fn;
    for (const auto& pattern : kPatterns) {
      // Binary responses, counts and the raw pattern are each tried with every design, so a
      // response may also be negative or not finite.
      for (const auto& responses : std::vector<std::vector<double>>{{0, 1}, {3, 0, 7}, pattern}) {
        for (int n : {-1, 0, 1, 4}) {
          for (int p : {-1, 0, 1, 2}) {
            for (int limit : {-1, 0, 1, 30}) {
              Block y(responses, Count(n)), x(pattern, Count(n, p)), b({kUnset}, Count(p)),
                  v({kUnset}, Count(p));
              // In and out: the limit on entry, the number of iterations used after a success. It
              // needs a fresh copy per call.
              int iterations = limit;
              const int s = fit(y.get(), x.get(), b.get(), p, n, &iterations, v.get());
              EXPECT_TRUE(Among(s, {0, -1, -2, -3})) << s;
              EXPECT_TRUE(y.Unchanged() && x.Unchanged());
              // Success takes at least two iterations, so the limits -1, 0 and 1 can never return
              // 0. Coefficients may be infinite but not NaN; v is not checked here.
              if (s == 0) {
                EXPECT_TRUE(iterations >= 2 && iterations <= limit) << iterations;
                for (std::size_t k = 0; k < b.size; ++k) EXPECT_FALSE(std::isnan(b.data[k]));
              } else {
                EXPECT_EQ(iterations, limit);
              }
              // Only -1 promises untouched outputs; after -2 or -3 the contents of b and v are
              // left open.
              if (s == -1) {
                EXPECT_TRUE(b.Unchanged() && v.Unchanged());
              }
            }
          }
        }
      }
    }
  }
}

// Row numbers count from 1 and are listed group after group: sizes {3, 2} give the first three
// entries of index to group 1 and the last two to group 2.
struct GroupCase {
  std::vector<int> sizes, index;
};

TEST(HostileInputs, DiscriminantFits) {
  const std::vector<GroupCase> groupings = {
      {{2, 2}, {1, 2, 3, 4}},
      {{3, 2}, {1, 1, 1, 2, 2}},       // repeated rows
      {{2, 3}, {1, 2, 0, -5, 7}},      // row numbers outside the data
      {{2, 2}, {INT_MAX, INT_MIN, 1, 2}},
      {{1, 3}, {1, 2, 3, 4}},          // a group of one
      {{0, 2}, {1, 2}},
      {{-3, 2}, {1, 2}},
      {{INT_MAX, -1}, {1}},            // sizes never read past a refusal
      {{2}, {4, 3}},
      {{}, {}},
  };
  for (const auto& pattern : kPatterns) {
    // With 0 or 1 rows even the plain grouping {1, 2, 3, 4} names rows outside the data.
    for (int rows : {0, 1, 4}) {
      for (int p : {-1, 0, 1, 2}) {
        for (const GroupCase& gc : groupings) {
          const int g = static_cast<int>(gc.sizes.size());
          bool sizesUsable = true;
          // Summed in long long because a size may be INT_MAX.
          long long N = 0;
          for (int s : gc.sizes) {
            sizesUsable = sizesUsable && s >= 1;
            N += s > 0 ? s : 0;
          }
          // When every size is at least 1, the sizes must add up to the length of index, or a fit
          // would rightly read past that block. Cases with an unusable size still run: {INT_MAX,
          // -1} has one index entry, so the sizes must be refused before index is walked.
          if (sizesUsable && N != static_cast<long long>(gc.index.size())) continue;
          Block data(pattern, Count(rows, p));
          IntBlock sizes(gc.sizes, gc.sizes.size()), index(gc.index, gc.index.size());
          Block f({kUnset}, Count(p + 1, g)), cov({kUnset}, Count(g, p, p)),
              means({kUnset}, Count(p, g)), roots({kUnset}, Count(g)),
              cf({kUnset}, Count(p + 1, p)), centroids({kUnset}, Count(p, g));
          const int a = FDA(data.get(), rows, p, sizes.get(), g, index.get(), f.get());
          const int b = LDA(data.get(), rows, p, sizes.get(), g, index.get(), cov.get(),
                            means.get(), roots.get());
          const int c = CDA(data.get(), rows, p, sizes.get(), g, index.get(), cf.get(),
                            centroids.get());
          EXPECT_TRUE(Among(a, {0, -1, -2})) << a;
          EXPECT_TRUE(Among(b, {0, -1, -2})) << b;
          EXPECT_TRUE(Among(c, {0, -1, -2, -3})) << c;
          // FDA and CDA must write nothing on failure. LDA gets no such check, as its cov, means
          // and roots may be partly filled.
          if (a != 0) {
            EXPECT_TRUE(f.Unchanged());
          }
          if (c != 0) {
            EXPECT_TRUE(cf.Unchanged() && centroids.Unchanged());
          }
          if (!sizesUsable) {
            EXPECT_TRUE(a == -2 || a == -1);
          }
          EXPECT_TRUE(data.Unchanged() && sizes.Unchanged() && index.Unchanged());
        }
      }
    }
  }
}

TEST(HostileInputs, Classifiers) {
  for (const auto& pattern : kPatterns) {
    // Root determinants vary separately from the other model arrays, so ordinary means and
    // covariances also meet zero and negative roots.
    for (const auto& rootPattern : std::vector<std::vector<double>>{{1.0}, {0.0}, {-1.0}, pattern}) {
      for (int p : {-1, 0, 1, 2}) {
        for (int g : {-1, 0, 1, 3}) {
          Block x(pattern, Count(p)), f(pattern, Count(p + 1, g)), cov(pattern, Count(g, p, p)),
              means(pattern, Count(p, g)), roots(rootPattern, Count(g)),
              cf(pattern, Count(p + 1, p)), centroids(pattern, Count(p, g));
          // -7 lies outside 1 ... g for every g, so a group left unwritten after status 0 is
          // caught.
          int group = -7;
          double posterior = kUnset;
          // Captures by reference, so it sees the values after each call. For g = -1 or 0 no group
          // satisfies the range, which makes status 0 a failure there.
          const auto chosen = [&](int s) {
            if (s != 0) return group == -7 && posterior == kUnset;
            return group >= 1 && group <= g;
          };
          // A posterior of exactly 0 is rejected, NaN is accepted. Failed calls pass here because
          // chosen already checks that nothing was written.
          const auto probability = [&](int s) {
            return s != 0 || std::isnan(posterior) || (posterior > 0.0 && posterior <= 1.0);
          };
          int s = FDAClass(x.get(), f.get(), p, g, &group, &posterior);
          EXPECT_TRUE(Among(s, {0, -1, -2}) && chosen(s) && probability(s)) << s << " " << group;
          group = -7;
          posterior = kUnset;
          s = LDAClass(x.get(), cov.get(), means.get(), roots.get(), p, g, &group, &posterior);
          EXPECT_TRUE(Among(s, {0, -1, -2}) && chosen(s) && probability(s)) << s << " " << group;
          // Without this reset a group stored by FDAClass could hide that LDAClass wrote none, or
          // make its refusal look like a write.
          group = -7;
          // CDAClass has no posterior, but chosen still compares it with kUnset when the call
          // fails.
          posterior = kUnset;
          s = CDAClass(x.get(), centroids.get(), cf.get(), p, g, &group);
          EXPECT_TRUE(Among(s, {0, -1, -2}) && chosen(s)) << s << " " << group;
          EXPECT_TRUE(x.Unchanged() && f.Unchanged() && cov.Unchanged() && means.Unchanged() &&
                      roots.Unchanged() && cf.Unchanged() && centroids.Unchanged());
        }
      }
    }
  }
}

}  // namespace
