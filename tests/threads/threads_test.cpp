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
#include <vector>

#include "bellshape.h"
#include "entropia.h"
#include "proxmap.h"
#include "tallygrid.h"
#include "thread_cases.h"

namespace {

using threadcases::Case;
using threadcases::Stream;

// Collects the cases, computes reference results for every pair of thread and case serially, then
// repeats the same pairs from 16 concurrent threads and compares the bytes. The adapters
// Univariate, Multivariate, Table, Measure and Square turn exports of a common signature into
// Cases; Cases() adds the rest as lambdas and appends those registered by other files. Both passes
// seed a Stream from the thread number and the index of the case, so they must use one and the
// same list. The threads only read that list, and each writes to its own row of results.
constexpr int kThreads = 16;

using OneSample = double(STATLIBS_CALL*)(const double*, int, double*);
// The sample size is a parameter because a few exports are run with a size other than 40. Name,
// function and size are captured by value, since the lambda outlives this call.
Case Univariate(const char* name, OneSample test, int n) {
  return {name, [=](Stream& s) {
            const std::vector<double> x = s.Sample(n);
            // Preset so that an export which leaves the output untouched still gives a defined,
            // repeatable value.
            double p = -1.0;
            const double statistic = test(x.data(), n, &p);
            return std::vector<double>{statistic, p};
          }};
}

using MatrixTest = double(STATLIBS_CALL*)(const double*, int, int, double*);
Case Multivariate(const char* name, MatrixTest test) {
  return {name, [=](Stream& s) {
            const int n = 30, p = 3;
            // Draws 30 * 3 = 90 values in one go and passes them as a single block.
            const std::vector<double> x = s.Sample(n * p);
            double probability = -1.0;
            const double statistic = test(x.data(), n, p, &probability);
            return std::vector<double>{statistic, probability};
          }};
}

using TableStatistic = double(STATLIBS_CALL*)(const double*, int, int);
Case Table(const char* name, TableStatistic f) {
  return {name, [=](Stream& s) {
            // Cells run from 1 to 30, so the 4 by 5 table has no empty cell and no zero row or
            // column total.
            const std::vector<double> t = s.Counts(4 * 5, 30);
            return std::vector<double>{f(t.data(), 4, 5)};
          }};
}

using TableMeasure = double(STATLIBS_CALL*)(const double*, int, int, double*);
Case Measure(const char* name, TableMeasure f) {
  return {name, [=](Stream& s) {
            const std::vector<double> t = s.Counts(4 * 5, 30);
            double extra = -1.0;
            const double value = f(t.data(), 4, 5, &extra);
            return std::vector<double>{value, extra};
          }};
}

using SquareStatistic = double(STATLIBS_CALL*)(const double*, int);
// For exports that take a single dimension; the 25 cells hold counts from 1 to 40.
Case Square(const char* name, SquareStatistic f) {
  return {name, [=](Stream& s) {
            const std::vector<double> t = s.Counts(5 * 5, 40);
            return std::vector<double>{f(t.data(), 5)};
          }};
}

// Registered() must be complete by the time this runs, which holds because the Registrars are
// namespace-scope objects built before the tests start. The order in which different files
// register is not fixed, so the index of a registered case, and with it its inputs, may vary
// between builds but not within a run.
std::vector<Case> Cases() {
  std::vector<Case> cases = {
      // entropia
      {"Entropy", [](Stream& s) {
         // Proportions divides counts of at least 1 by their total, so every entry is positive and
         // the sum is 1 up to rounding.
         const std::vector<double> p = s.Proportions(12);
         return std::vector<double>{Entropy(p.data(), 12, std::log(2.0))};
       }},
      {"DispersionEntropy", [](Stream& s) {
         const std::vector<double> p = s.Proportions(12);
         return std::vector<double>{DispersionEntropy(p.data(), 12, 150, 1.0)};
       }},
      {"Hutcheson", [](Stream& s) {
         const std::vector<double> p1 = s.Proportions(8), p2 = s.Proportions(10);
         double t = -1.0, p = -1.0;
         Hutcheson(p1.data(), 8, 120, p2.data(), 10, 90, 1.0, &t, &p);
         return std::vector<double>{t, p};
       }},
      {"MaxEntropy, RelEntropy, Surplus, Organization", [](Stream& s) {
         const std::vector<double> p = s.Proportions(9);
         // Both values use 9 classes and the same last argument, which makes them comparable. hmax
         // does not depend on the stream; the results that use h are what make this case differ
         // between threads.
         const double h = Entropy(p.data(), 9, 1.0), hmax = MaxEntropy(9, 1.0);
         return std::vector<double>{hmax, RelEntropy(hmax, h), Surplus(hmax, h),
                                    Organization(hmax, h)};
       }},
      // bellshape
      Univariate("SkewnessTest", SkewnessTest, 40),
      Univariate("KurtosisTest", KurtosisTest, 40),
      Univariate("DAgostinoTest", DAgostinoTest, 40),
      Univariate("GearyTest", GearyTest, 40),
      Univariate("JarqueBeraTest", JarqueBeraTest, 40),
      Univariate("KolmogorovTest", KolmogorovTest, 40),
      Univariate("SmirnovTest", SmirnovTest, 40),
      Univariate("AndersonDarlingTest", AndersonDarlingTest, 40),
      Univariate("CramerVonMisesTest", CramerVonMisesTest, 40),
      Univariate("ShapiroWilkTest", ShapiroWilkTest, 37),
      Univariate("ShapiroFranciaTest", ShapiroFranciaTest, 60),
      Univariate("EppsPulleyTest", EppsPulleyTest, 40),
      {"KolmogorovSimpleTest", [](Stream& s) {
         const std::vector<double> x = s.Sample(40);
         double p = -1.0;
         const double d = KolmogorovSimpleTest(x.data(), 1.0, 1.2, 40, &p);
         return std::vector<double>{d, p};
       }},
      {"ChiSquareFisherTest", [](Stream& s) {
         const std::vector<double> f = s.Counts(9, 25);
         // The expected array is an output and becomes the result, with the statistic and p
         // appended: 9 + 2 = 11 doubles.
         std::vector<double> values(9), expected(9, -1.0);
         // Class values 0, 0.5, ..., 4.0, evenly spaced and equal in all threads; only the
         // frequencies are random.
         for (int j = 0; j < 9; ++j) values[j] = 0.5 * j;
         double p = -1.0;
         const double x = ChiSquareFisherTest(f.data(), expected.data(), values.data(), 9, &p);
         expected.push_back(x);
         expected.push_back(p);
         return expected;
       }},
      {"VasicekTest", [](Stream& s) {
         const std::vector<double> x = s.Sample(30);
         double critical = -1.0;
         const double k = VasicekTest(x.data(), 30, 3, &critical);
         return std::vector<double>{k, critical};
       }},
      Multivariate("MardiaSkewnessTest", MardiaSkewnessTest),
      Multivariate("MardiaKurtosisTest", MardiaKurtosisTest),
      Multivariate("HenzeZirklerTest", HenzeZirklerTest),
      // tallygrid
      Table("ChiSquare", ChiSquare),
      Table("LikelihoodRatio", LikelihoodRatio),
      Table("Haberman", Haberman),
      Table("SimonoffTsai", SimonoffTsai),
      Table("Zelterman", Zelterman),
      {"CressieRead", [](Stream& s) {
         const std::vector<double> t = s.Counts(20, 30);
         // The division is written in floating point, as 2 / 3 in integers would pass 0.
         return std::vector<double>{CressieRead(t.data(), 4, 5, 2.0 / 3.0)};
       }},
      {"Hellinger", [](Stream& s) {
         const std::vector<double> t = s.Counts(20, 30);
         return std::vector<double>{Hellinger(t.data(), 4, 5, 0.5)};
       }},
      Measure("PearsonX", PearsonX),
      Measure("Cramer", Cramer),
      Measure("Kendall", Kendall),
      {"Somers", [](Stream& s) {
         const std::vector<double> t = s.Counts(20, 30);
         double d1 = -1.0, d2 = -1.0;
         Somers(t.data(), 4, 5, &d1, &d2);
         return std::vector<double>{d1, d2};
       }},
      Square("BowkerTest", BowkerTest),
      Square("StuartMaxwellTest", StuartMaxwellTest),
      Square("BhapkarTest", BhapkarTest),
      {"FreemanHaltonMC", [](Stream& s) {
         // Small counts from 1 to 8 keep the table total between 12 and 96.
         const std::vector<double> t = s.Counts(3 * 4, 8);
         // The bitwise comparison needs the same table to give the same value on every call,
         // including any sampling done inside.
         return std::vector<double>{FreemanHaltonMC(t.data(), 3, 4, 300.0)};
       }},
      {"GailMantel", [](Stream& s) {
         const std::vector<double> t = s.Counts(20, 30);
         return std::vector<double>{GailMantel(t.data(), 4, 5)};
       }},
      // proxmap
      {"DifferenceMatrix", [](Stream& s) {
         const int n = 9, m = 3;
         const std::vector<double> points = s.Sample(m * n);
         std::vector<double> d(n * n, -1.0);
         DifferenceMatrix(points.data(), d.data(), m, n, 1);
         std::vector<double> cityBlock(n * n, -1.0);
         // Same points, other value of the last argument, and a separate matrix, so that both
         // results are returned: 2 * 81 = 162 doubles.
         DifferenceMatrix(points.data(), cityBlock.data(), m, n, 0);
         d.insert(d.end(), cityBlock.begin(), cityBlock.end());
         return d;
       }},
      {"ScalarMatrix, Torgerson", [](Stream& s) {
         const int n = 9, m = 3;
         const std::vector<double> points = s.Sample(m * n);
         // The arrays form a chain: DifferenceMatrix fills d, ScalarMatrix turns d into b, and
         // Torgerson works on b, so the three calls cannot be reordered. They start at zero, so
         // parts that a call leaves unwritten still compare equal.
         std::vector<double> d(n * n), b(n * n), coordinates(n * n), eigenvalues(n);
         DifferenceMatrix(points.data(), d.data(), m, n, 1);
         ScalarMatrix(d.data(), b.data(), n);
         int dimensions = -1;
         const int status = Torgerson(b.data(), n, coordinates.data(), eigenvalues.data(), &dimensions);
         // Copied after Torgerson has run, so any change it made to b would be part of the
         // comparison.
         std::vector<double> out = b;
         out.insert(out.end(), coordinates.begin(), coordinates.end());
         out.insert(out.end(), eigenvalues.begin(), eigenvalues.end());
         out.push_back(status);
         out.push_back(dimensions);
         return out;
       }},
      {"Kruskal", [](Stream& s) {
         const int n = 8, m = 3, maxIterations = 40;
         std::vector<double> points = s.Sample(m * n);
         // One stress slot for each permitted iteration, so its size must follow maxIterations.
         // Slots that are not written keep -1.
         std::vector<double> coordinates(n * n), eigenvalues(n), stress(maxIterations, -1.0);
         int iterations = -1;
         const int status = Kruskal(points.data(), m, n, 2, coordinates.data(), eigenvalues.data(),
                                    1, maxIterations, &iterations, stress.data(), 0.05, 1e-7);
         // The points are returned as well, so a change to them during the call would show up too.
         std::vector<double> out = points;
         out.insert(out.end(), coordinates.begin(), coordinates.end());
         out.insert(out.end(), eigenvalues.begin(), eigenvalues.end());
         out.insert(out.end(), stress.begin(), stress.end());
         out.push_back(status);
         out.push_back(iterations);
         return out;
       }},
  };
  // Libraries whose cases live in their own files (tests/threads/<lib>_cases.cpp).
  for (const Case& c : threadcases::Registered()) cases.push_back(c);
  return cases;
}

// Compares representations, not values: two NaNs with the same bits count as equal, while 0.0 and
// -0.0 do not. The size test comes first so that memcmp cannot read past the shorter vector.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Threads, EveryExportFromSixteenThreadsAgreesBitForBitWithASerialRun) {
  // Built once before any thread starts. The lambdas keep no changing state, so the threads can
  // call the same Case object at the same time.
  const std::vector<Case> cases = Cases();
  const int count = static_cast<int>(cases.size());
  std::vector<std::vector<std::vector<double>>> serial(kThreads), parallel(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < count; ++c) {
      // A fresh stream for each pair makes a result independent of the calls before it, so the
      // parallel pass may visit the cases in another order.
      Stream s(t, c);
      serial[t].push_back(cases[c].call(s));
    }
  }

  // All threads start together and each walks the exports from a different
  // starting point, so that different exports and the same export overlap.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Sized before the thread starts, so no reallocation happens while it stores results.
    parallel[t].resize(count);
    // t is copied because the loop variable moves on while the thread runs. The other locals are
    // taken by reference and stay alive until the joins below.
    threads.emplace_back([&, t] {
      // Each thread reports in and then waits until all 16 have done so. The number of threads
      // started must equal kThreads, or the wait would never end.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < count; ++round) {
        // Visits each case exactly once, wrapping at the end: with 50 cases, thread 3 would start
        // at 15 and finish at 14.
        const int c = (round + t * 5) % count;
        Stream s(t, c);
        parallel[t][c] = cases[c].call(s);
      }
    });
  }
  // Joining makes the workers' writes visible here, so the results may be read only after this
  // loop.
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < count; ++c) {
      // EXPECT lets the loop continue after a mismatch, so one run lists every case and thread
      // that differs.
      EXPECT_TRUE(SameBits(serial[t][c], parallel[t][c]))
          << cases[c].name << " in thread " << t << " differs from the serial run";
    }
  }
  // Distinct inputs give distinct results (the threads did not share arrays).
  for (int c = 0; c < count; ++c) {
    // Each case must return at least one value that varies with its inputs; one that returned only
    // a status equal in threads 0 and 1 would fail here.
    EXPECT_FALSE(SameBits(serial[0][c], serial[1][c])) << cases[c].name;
  }
}

}  // namespace
