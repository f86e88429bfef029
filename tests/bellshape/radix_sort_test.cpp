// The radix sort against the comparison sort it replaces (std::sort under
// "numbers by <, NaN after every number", kept here as the oracle), and the
// tests that sort, run once with the radix sort and once with the comparison
// sort (by refusing the radix sort's workspace), on data that stress it:
// ties, zeros of both signs, NaNs of several payloads and signs, infinities,
// subnormal and huge values. The comparison sort leaves tied zeros and NaNs
// in an arbitrary order, the radix sort in a fixed one; every statistic must
// come out the same to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "internal.h"
#include "kernel/distributions.h"
#include "oracles/edf.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double WithBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

bool SameBits(double a, double b) { return BitsOf(a) == BitsOf(b); }

// NaNs with other payloads and the sign bit set, quiet and signalling.
const double kOddNaNs[] = {WithBits(0xFFF8000000000000ULL), WithBits(0x7FF0000000000001ULL),
                           WithBits(0xFFF0000000000123ULL), WithBits(0x7FFFFFFFFFFFFFFFULL),
                           kNaN};

enum Fixture { kTiesAndZeros, kTinyScale, kHugeScale, kInfinities, kNaNs };
const char* const kFixtureNames[] = {"ties and zeros", "tiny scale", "huge scale",
                                     "infinities", "NaNs"};

std::vector<double> Stressing(Fixture kind, int n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_int_distribution<int> small(-3, 3), pick(0, 9);
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) {
    const int r = pick(random);
    double x = r < 4 ? small(random) : normal(random);
    if (r == 0) x = (random() & 1) ? 0.0 : -0.0;
    switch (kind) {
      case kTiesAndZeros: break;
      case kTinyScale: x *= (r == 1 ? 1e-320 : 1e-300); break;
      case kHugeScale: x *= 1e150; break;
      case kInfinities: if (r == 9) x = (random() & 1) ? kInf : -kInf; break;
      case kNaNs: if (r == 9) x = kOddNaNs[random() % 5]; break;
    }
    v[i] = x;
  }
  return v;
}

// The same value at every place (zeros of either sign alike, NaN with any
// NaN), and the same multiset of bit patterns.
TEST(RadixSort, SameOrderAsComparisonSort) {
  for (int n : {bellshape::kRadixMinimum, 5000, 100003}) {
    for (int f = kTiesAndZeros; f <= kNaNs; ++f) {
      const std::vector<double> input = Stressing(static_cast<Fixture>(f), n, 99 + n + f);
      std::vector<double> v = input;
      bellshape::SortAscending(v.data(), n);
      const std::vector<double> expected = oracle::SortedCopy(input);
      for (int i = 0; i < n; ++i) {
        const bool same = (std::isnan(v[i]) && std::isnan(expected[i])) || v[i] == expected[i];
        ASSERT_TRUE(same) << kFixtureNames[f] << ", n = " << n << ", place " << i;
        if (i > 0 && v[i] == 0.0 && v[i - 1] == 0.0) {  // -0 before +0
          ASSERT_FALSE(!std::signbit(v[i - 1]) && std::signbit(v[i])) << kFixtureNames[f];
        }
      }
      std::vector<std::uint64_t> in(n), out(n);
      for (int i = 0; i < n; ++i) {
        in[i] = BitsOf(input[i]);
        out[i] = BitsOf(v[i]);
      }
      std::sort(in.begin(), in.end());
      std::sort(out.begin(), out.end());
      EXPECT_EQ(in, out) << kFixtureNames[f] << ", n = " << n;
    }
  }
}

// Keys that differ only in their lowest digit or two, or in every digit, and
// samples whose keys share every digit (one value, alone or among NaNs, or no
// number at all), so that an odd, even or zero number of passes runs and the
// passes end in the workspace or in the array; sorted in place and by copying. NaNs must come last in input order, payloads kept.
TEST(RadixSort, DigitsAtBothEndsAndSkippedPasses) {
  for (int n : {3000, 70000}) {  // digits of both widths
    std::vector<double> lowBits(n), lowDigit(n), oneValue(n, -2.5), signs(n), bothEnds(n),
        oneValueAndNaNs(n), allNaN(n);
    for (int i = 0; i < n; ++i) {
      lowDigit[i] = WithBits(0x3FF0000000000000ULL + static_cast<std::uint64_t>((i * 7919) % 1500));
      lowBits[i] = WithBits(0x3FF0000000000000ULL + static_cast<std::uint64_t>((i * 7919) % n));
      signs[i] = (i % 3 == 0) ? -1.0 : ((i % 3 == 1) ? 1.0 : -kInf);
      bothEnds[i] = WithBits((i % 2 ? 0x3FF0000000000000ULL : 0xBFF0000000000000ULL) +
                             static_cast<std::uint64_t>((i * 31) % 1000));
      oneValueAndNaNs[i] = i % 7 == 3 ? kOddNaNs[i % 5] : -2.5;
      allNaN[i] = kOddNaNs[(i * 3) % 5];
    }
    for (const std::vector<double>* input :
         {&lowBits, &lowDigit, &oneValue, &signs, &bothEnds, &oneValueAndNaNs, &allNaN}) {
      std::vector<double> expected = oracle::SortedCopy(*input);
      std::vector<double> inputNaNs;
      for (double v : *input)
        if (std::isnan(v)) inputNaNs.push_back(v);
      for (std::size_t i = expected.size() - inputNaNs.size(), j = 0; i < expected.size(); ++i, ++j)
        expected[i] = inputNaNs[j];  // NaNs in input order
      std::vector<double> inPlace = *input, copied(n, 7.0);
      bellshape::SortAscending(inPlace.data(), n);
      bellshape::SortAscendingCopy(input->data(), n, copied.data());
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(inPlace[i], expected[i])) << "in place, place " << i;
        ASSERT_TRUE(SameBits(copied[i], expected[i])) << "copying, place " << i;
      }
    }
  }
}

using Univariate = double(STATLIBS_CALL*)(const double*, int, double*);

// The copying sort leaves its input alone and gives the in-place sort's
// bits, on both sides of the radix threshold.
TEST(RadixSort, CopyingSortMatchesInPlaceSort) {
  for (int n : {1, 7, bellshape::kRadixMinimum - 1, bellshape::kRadixMinimum, 4099}) {
    for (int f = kTiesAndZeros; f <= kNaNs; ++f) {
      const std::vector<double> input = Stressing(static_cast<Fixture>(f), n, 31 + f);
      std::vector<double> data = input, out(n, 123.0), inPlace = input;
      bellshape::SortAscendingCopy(data.data(), n, out.data());
      bellshape::SortAscending(inPlace.data(), n);
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(data[i], input[i])) << kFixtureNames[f] << ", n = " << n;
        ASSERT_TRUE(SameBits(out[i], inPlace[i]) || (std::isnan(out[i]) && std::isnan(inPlace[i])))
            << kFixtureNames[f] << ", n = " << n << ", place " << i;
      }
    }
  }
}

enum EdfStatistic { kLilliefors, kAndersonDarling, kCramerVonMises };

// Normal samples of several locations and scales (so that the standard
// scores fill both branches of Phi, its tails and the pairs that straddle
// them) and the stressing fixtures.
TEST(RadixSort, EdfStatisticsMatchTheLiteralComputation) {
  struct Case {
    EdfStatistic which;
    const char* name;
    Univariate test;
  };
  const Case cases[] = {{kLilliefors, "KolmogorovTest", KolmogorovTest},
                        {kAndersonDarling, "AndersonDarlingTest", AndersonDarlingTest},
                        {kCramerVonMises, "CramerVonMisesTest", CramerVonMisesTest}};
  std::vector<std::vector<double>> samples;
  std::mt19937_64 random(515);
  for (double scale : {1.0, 1e-9, 3e7}) {
    for (int n : {600, 20011, 70001}) {
      std::normal_distribution<double> normal(10.0 * scale, 2.0 * scale);
      std::vector<double> x(n);
      for (double& v : x) v = normal(random);
      samples.push_back(x);
    }
  }
  for (int f = kTiesAndZeros; f <= kNaNs; ++f) samples.push_back(Stressing(static_cast<Fixture>(f), 5003, 61 + f));
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < samples.size(); ++k) {
      double p = 0.0;
      const double got = c.test(samples[k].data(), static_cast<int>(samples[k].size()), &p);
      const double expected = oracle::EdfStatistic(c.which, samples[k]);
      EXPECT_TRUE(SameBits(got, expected) || (std::isnan(got) && std::isnan(expected)))
          << c.name << ", sample " << k << ": " << got << " vs " << expected;
    }
  }
}


double STATLIBS_CALL KolmogorovSimpleStandard(const double* x, int n, double* p) {
  return KolmogorovSimpleTest(x, 0.0, 1.0, n, p);
}
double STATLIBS_CALL VasicekThree(const double* x, int n, double* critical) { return VasicekTest(x, n, 3, critical); }

struct Sorting {
  const char* name;
  Univariate test;
};
const Sorting kSorting[] = {
    {"KolmogorovTest", KolmogorovTest},
    {"KolmogorovSimpleTest", KolmogorovSimpleStandard},
    {"SmirnovTest", SmirnovTest},
    {"AndersonDarlingTest", AndersonDarlingTest},
    {"CramerVonMisesTest", CramerVonMisesTest},
    {"VasicekTest", VasicekThree},
    {"ShapiroFranciaTest", ShapiroFranciaTest},
    {"DAgostinoTest", DAgostinoTest},
};

// Each test refused each of its scratch requests in turn: refusing one of its
// own arrays gives NaN with nothing written; refusing the radix sort's
// workspace makes it sort by comparison, and the result and probability are
// those of the radix sort, bit for bit.
TEST(RadixSort, TestsAgreeWithComparisonSortToTheBit) {
  const int n = 1500;
  for (int f = kTiesAndZeros; f <= kNaNs; ++f) {
    const std::vector<double> x = Stressing(static_cast<Fixture>(f), n, 7 + f);
    for (const Sorting& t : kSorting) {
      double radixP = -1.0;
      const double radix = t.test(x.data(), n, &radixP);
      double result = 0.0, p = 0.0;
      int agreeing = 0;
      testsupport::ForEachRefusedAllocation(
          [&] {
            p = -1.0;
            result = t.test(x.data(), n, &p);
          },
          [&](int k) {
            if (std::isnan(result) && p == -1.0 && !std::isnan(radix)) return;  // own array
            EXPECT_TRUE(SameBits(result, radix)) << t.name << ", " << kFixtureNames[f] << ", k = " << k;
            EXPECT_TRUE(SameBits(p, radixP)) << t.name << ", " << kFixtureNames[f] << ", k = " << k;
            ++agreeing;
          });
      EXPECT_EQ(agreeing, 1) << t.name << ", " << kFixtureNames[f];
    }
  }
}

// The statistics do not see the sign of a zero: the same sample with every
// zero +0, every zero -0, or signs mixed gives the same bits.
TEST(RadixSort, TestsBlindToTheSignOfZero) {
  const int n = 1200;
  const std::vector<double> mixed = Stressing(kTiesAndZeros, n, 4242);
  std::vector<double> plus = mixed, minus = mixed;
  for (int i = 0; i < n; ++i) {
    if (mixed[i] == 0.0) {
      plus[i] = 0.0;
      minus[i] = -0.0;
    }
  }
  for (const Sorting& t : kSorting) {
    double p0 = -1.0, p1 = -1.0, p2 = -1.0;
    const double r0 = t.test(mixed.data(), n, &p0);
    const double r1 = t.test(plus.data(), n, &p1);
    const double r2 = t.test(minus.data(), n, &p2);
    EXPECT_TRUE(SameBits(r0, r1) && SameBits(r0, r2)) << t.name;
    EXPECT_TRUE(SameBits(p0, p1) && SameBits(p0, p2)) << t.name;
  }
}

}  // namespace
