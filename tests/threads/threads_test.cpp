// Every export called from 16 threads at once, each thread on its own arrays,
// against a serial run of the same calls: the results must agree bit for bit
// (no shared state, no data race). Built under ThreadSanitizer as well, where
// any race between the calls is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "thread_cases.h"

namespace {

using threadcases::Case;
using threadcases::Export;
using threadcases::Stream;
namespace role = exportregistry::role;

// Runs a list of cases serially and then from 16 threads, and compares the returned doubles bit
// for bit. The MakeCase overloads wrap one function pointer each, with inputs drawn from a Stream;
// Cases() applies them to the registry and appends the support library's cases. A Stream is
// rebuilt from (thread, case) for each call, so a result depends on that pair and not on the order
// of execution. The serial results are complete before the first thread starts, and comparisons
// wait until the threads are joined.
constexpr int kThreads = 16;

}  // namespace

// Cases of the roles of entropia, bellshape, tallygrid and proxmap (those of
// fitmodels and lifefit are declared in thread_cases.h).
namespace threadcases {

Case MakeCase(Export<role::EntropyOf> e) {
  return {e.name, [f = e.fn](Stream& s) {
            // Proportions come from counts of 1 to 20, so none is zero.
            const std::vector<double> p = s.Proportions(12);
            return std::vector<double>{f(p.data(), 12, std::log(2.0))};
          }};
}

Case MakeCase(Export<role::EntropyVariance> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> p = s.Proportions(12);
            return std::vector<double>{f(p.data(), 12, 150, 1.0)};
          }};
}

Case MakeCase(Export<role::EntropyComparison> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> p1 = s.Proportions(8), p2 = s.Proportions(10);
            double t = -1.0, p = -1.0;
            f(p1.data(), 8, 120, p2.data(), 10, 90, 1.0, &t, &p);
            return std::vector<double>{t, p};
          }};
}

// The number of categories and the unit vary with the stream.
Case MakeCase(Export<role::MaximumEntropy> e) {
  return {e.name, [f = e.fn](Stream& s) {
            // S runs from 2 to 41; a draw of 0.5 gives 22. These two scalars are the whole input,
            // so with constants here threads 0 and 1 would return the same value and the
            // distinctness check at the end of the test would fail.
            const int S = 2 + static_cast<int>(s.Uniform() * 40.0);
            return std::vector<double>{f(S, 0.5 + s.Uniform())};
          }};
}

// The entropy of a distribution of nine categories against their maximum.
Case MakeCase(Export<role::EntropyAgainstMaximum> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> p = s.Proportions(9);
            // Calls two further exports to make the inputs, so this case exercises three. The
            // maximum is the same in each call; the variation comes from h.
            const double h = Entropy(p.data(), 9, 1.0), hmax = MaxEntropy(9, 1.0);
            return std::vector<double>{f(hmax, h)};
          }};
}

Case MakeCase(Export<role::OneSampleTest> e) {
  // Shapiro-Wilk on a sample size of its second coefficient table, Shapiro-
  // Francia beyond the 50 of Shapiro-Wilk's first table.
  const int n = e.fn == &ShapiroWilkTest ? 37 : e.fn == &ShapiroFranciaTest ? 60 : 40;
  return {e.name, [test = e.fn, n](Stream& s) {
            const std::vector<double> x = s.Sample(n);
            double p = -1.0;
            const double statistic = test(x.data(), n, &p);
            return std::vector<double>{statistic, p};
          }};
}

Case MakeCase(Export<role::GivenLawTest> e) {
  return {e.name, [test = e.fn](Stream& s) {
            const std::vector<double> x = s.Sample(40);
            double p = -1.0;
            const double d = test(x.data(), 1.0, 1.2, 40, &p);
            return std::vector<double>{d, p};
          }};
}

Case MakeCase(Export<role::GroupedTest> e) {
  return {e.name, [test = e.fn](Stream& s) {
            const std::vector<double> f = s.Counts(9, 25);
            std::vector<double> values(9), expected(9, -1.0);
            for (int j = 0; j < 9; ++j) values[j] = 0.5 * j;
            double p = -1.0;
            const double x = test(f.data(), expected.data(), values.data(), 9, &p);
            // The expected frequencies are an output too, so they are returned, followed by the
            // statistic and p: 11 doubles.
            expected.push_back(x);
            expected.push_back(p);
            return expected;
          }};
}

Case MakeCase(Export<role::SpacingTest> e) {
  return {e.name, [test = e.fn](Stream& s) {
            const std::vector<double> x = s.Sample(30);
            double critical = -1.0;
            const double k = test(x.data(), 30, 3, &critical);
            return std::vector<double>{k, critical};
          }};
}

Case MakeCase(Export<role::MultivariateTest> e) {
  return {e.name, [test = e.fn](Stream& s) {
            const int n = 30, p = 3;
            const std::vector<double> x = s.Sample(n * p);
            double probability = -1.0;
            const double statistic = test(x.data(), n, p, &probability);
            return std::vector<double>{statistic, probability};
          }};
}

namespace {
// Shared by two roles, whatever their pointer types. The 4 x 5 table has counts from 1 to 30, so
// no cell, row total or column total is zero.
template <class F>
Call Table(F f) {
  return [f](Stream& s) {
    const std::vector<double> t = s.Counts(4 * 5, 30);
    return std::vector<double>{f(t.data(), 4, 5)};
  };
}
}  // namespace

Case MakeCase(Export<role::TableStatistic> e) { return {e.name, Table(e.fn)}; }
Case MakeCase(Export<role::TableCount> e) { return {e.name, Table(e.fn)}; }

Case MakeCase(Export<role::PowerDivergence> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> t = s.Counts(20, 30);
            // Written with doubles, since 2 / 3 in integers would pass 0.
            return std::vector<double>{f(t.data(), 4, 5, 2.0 / 3.0)};
          }};
}

Case MakeCase(Export<role::HellingerDivergence> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> t = s.Counts(20, 30);
            return std::vector<double>{f(t.data(), 4, 5, 0.5)};
          }};
}

Case MakeCase(Export<role::TableMeasure> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> t = s.Counts(4 * 5, 30);
            double extra = -1.0;
            const double value = f(t.data(), 4, 5, &extra);
            return std::vector<double>{value, extra};
          }};
}

Case MakeCase(Export<role::SomersPair> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> t = s.Counts(20, 30);
            double d1 = -1.0, d2 = -1.0;
            f(t.data(), 4, 5, &d1, &d2);
            return std::vector<double>{d1, d2};
          }};
}

Case MakeCase(Export<role::SquareTableTest> e) {
  return {e.name, [f = e.fn](Stream& s) {
            // Counts of at least 1 leave no empty off-diagonal pair, for which BowkerTest returns
            // NaN.
            const std::vector<double> t = s.Counts(5 * 5, 40);
            return std::vector<double>{f(t.data(), 5)};
          }};
}

Case MakeCase(Export<role::MonteCarloExactTest> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const std::vector<double> t = s.Counts(3 * 4, 8);
            // Compared bit for bit like the others, so the same table must give the same value on
            // each call: random numbers taken from a generator shared between threads would make
            // this case fail.
            return std::vector<double>{f(t.data(), 3, 4, 300.0)};
          }};
}

Case MakeCase(Export<role::Distances> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const int n = 9, m = 3;
            const std::vector<double> points = s.Sample(m * n);
            std::vector<double> d(n * n, -1.0);
            // Called with both values of the last argument, so the result holds two 9 x 9
            // matrices, 162 doubles.
            f(points.data(), d.data(), m, n, 1);
            std::vector<double> cityBlock(n * n, -1.0);
            f(points.data(), cityBlock.data(), m, n, 0);
            d.insert(d.end(), cityBlock.begin(), cityBlock.end());
            return d;
          }};
}

Case MakeCase(Export<role::DoubleCentring> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const int n = 9, m = 3;
            const std::vector<double> points = s.Sample(m * n);
            std::vector<double> d(n * n), b(n * n, -1.0);
            DifferenceMatrix(points.data(), d.data(), m, n, 1);
            f(d.data(), b.data(), n);
            return b;
          }};
}

// Scaling of the double-centred squared distances of nine points.
Case MakeCase(Export<role::ClassicalScaling> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const int n = 9, m = 3;
            const std::vector<double> points = s.Sample(m * n);
            // The vectors start as zeros, so coordinate entries that the call leaves unwritten are
            // still equal in both runs and can be returned without looking at dimensions.
            std::vector<double> d(n * n), b(n * n), coordinates(n * n), eigenvalues(n);
            DifferenceMatrix(points.data(), d.data(), m, n, 1);
            ScalarMatrix(d.data(), b.data(), n);
            int dimensions = -1;
            const int status = f(b.data(), n, coordinates.data(), eigenvalues.data(), &dimensions);
            std::vector<double> out = coordinates;
            out.insert(out.end(), eigenvalues.begin(), eigenvalues.end());
            out.push_back(status);
            out.push_back(dimensions);
            return out;
          }};
}

Case MakeCase(Export<role::StressDescent> e) {
  return {e.name, [f = e.fn](Stream& s) {
            const int n = 8, m = 3, maxIterations = 40;
            // Not const: the function receives a mutable pointer, and the points are returned with
            // the outputs so that a change made in place is compared as well.
            std::vector<double> points = s.Sample(m * n);
            // Stress has one slot per permitted iteration. Slots not reached keep -1, so the whole
            // array can be compared whatever the iteration count.
            std::vector<double> coordinates(n * n), eigenvalues(n), stress(maxIterations, -1.0);
            int iterations = -1;
            const int status = f(points.data(), m, n, 2, coordinates.data(), eigenvalues.data(), 1,
                                 maxIterations, &iterations, stress.data(), 0.05, 1e-7);
            std::vector<double> out = points;
            out.insert(out.end(), coordinates.begin(), coordinates.end());
            out.insert(out.end(), eigenvalues.begin(), eigenvalues.end());
            out.insert(out.end(), stress.begin(), stress.end());
            out.push_back(status);
            out.push_back(iterations);
            return out;
          }};
}

}  // namespace threadcases

namespace {

using threadcases::MakeCase;

// One case per export of the registry, and the host-support library's batch
// loops.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The generic lambda is instantiated per role, so overload resolution picks the case at compile
  // time and a role without an overload does not compile. The using-declaration of MakeCase brings
  // in just the overloads declared before it, so new ones belong above it.
  exportregistry::ForEachExport([&](auto e) { cases.push_back(MakeCase(e)); });
  for (Case& c : threadcases::SupportCases()) cases.push_back(std::move(c));
  return cases;
}

// Compares bytes, not values: a NaN matches a NaN with the same bits, which == would reject, and
// 0.0 differs from -0.0, which == would accept. The size check comes first because it bounds the
// memcmp.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Threads, EveryExportFromSixteenThreadsAgreesBitForBitWithASerialRun) {
  // Shared by all threads and not modified after this point; the workers only invoke the stored
  // calls.
  const std::vector<Case> cases = Cases();
  const int count = static_cast<int>(cases.size());
  std::vector<std::vector<std::vector<double>>> serial(kThreads), parallel(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < count; ++c) {
      Stream s(t, c);
      serial[t].push_back(cases[c].call(s));
    }
  }

  // All threads start together and each walks the exports from a different
  // starting point, so that different exports and the same export overlap.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Sized before thread t starts. Each worker then assigns to its own row, and neither the outer
    // vector nor the row is resized while workers run.
    parallel[t].resize(count);
    // t is captured by value because the loop changes it while earlier threads are running. The
    // other captures are references to locals that live past the join.
    threads.emplace_back([&, t] {
      // Each worker counts itself in and then yields until the count is 16, so none begins its
      // calls while threads are still being created.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < count; ++round) {
        // Visits each case exactly once, in rotated order. With 40 cases thread 3 would go 15, 16,
        // ..., 39, 0, ..., 14.
        const int c = (round + t * 5) % count;
        Stream s(t, c);
        parallel[t][c] = cases[c].call(s);
      }
    });
  }
  // Must come before the comparisons: the join makes the workers' writes to parallel visible here.
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < count; ++c) {
      EXPECT_TRUE(SameBits(serial[t][c], parallel[t][c]))
          << cases[c].name << " in thread " << t << " differs from the serial run";
    }
  }
  // Distinct inputs give distinct results (the threads did not share arrays).
  for (int c = 0; c < count; ++c) {
    // Checks threads 0 and 1 only. A new case must therefore have at least one output that changes
    // with its stream; one that returns a constant fails here even if it is free of races.
    EXPECT_FALSE(SameBits(serial[0][c], serial[1][c])) << cases[c].name;
  }
}

}  // namespace
