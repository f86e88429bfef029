// Fuzz target for bellshape: one test of normality per input on a sample (or
// an n x p data matrix, or grouped frequencies) of any doubles.
#include "bellshape.h"

#include <climits>

#include "fuzz_support.h"

using namespace fuzzsupport;

namespace {

using OneSampleTest = double (*)(const double*, int, double*);
struct Univariate {
  const char* name;
  OneSampleTest test;
};
// Every entry shares one signature, so a single branch of the fuzz target runs them all; the name
// serves only to label a failed check.
const Univariate kUnivariate[] = {
    {"SkewnessTest", SkewnessTest},
    {"KurtosisTest", KurtosisTest},
    {"DAgostinoTest", DAgostinoTest},
    {"GearyTest", GearyTest},
    {"JarqueBeraTest", JarqueBeraTest},
    {"KolmogorovTest", KolmogorovTest},
    {"SmirnovTest", SmirnovTest},
    {"AndersonDarlingTest", AndersonDarlingTest},
    {"CramerVonMisesTest", CramerVonMisesTest},
    {"ShapiroWilkTest", ShapiroWilkTest},
    {"ShapiroFranciaTest", ShapiroFranciaTest},
    {"EppsPulleyTest", EppsPulleyTest},
};
// Taken from the table, so a new entry joins the draw without further edits. With 12 entries,
// selectors 0 to 11 index the table and 12 to 15 reach the switch; adding one shifts the latter,
// so saved inputs would then exercise other tests.
constexpr int kUnivariateCount = static_cast<int>(std::size(kUnivariate));

using MatrixTest = double (*)(const double*, int, int, double*);
struct Multivariate {
  const char* name;
  MatrixTest test;
};
// The draw over this table uses the fixed range 0 to 2, so a fourth entry would also need that
// range widened.
const Multivariate kMultivariate[] = {{"MardiaSkewnessTest", MardiaSkewnessTest},
                                      {"MardiaKurtosisTest", MardiaKurtosisTest},
                                      {"HenzeZirklerTest", HenzeZirklerTest}};

// A sample size: mostly 0 ... 64 (beyond the 50 of Shapiro-Wilk's table),
// sometimes negative.
int SampleSize(Input& in) {
  // One value in ten leads to a negative size, either INT_MIN, whose negation overflows an int, or
  // a small one from -8 to -1.
  switch (in.Int(0, 9)) {
    case 0: return in.Bool() ? INT_MIN : in.Int(-8, -1);
    default: return in.Int(0, 64);
  }
}

// A sample: ordinary values (ties frequent), any doubles, or a scaled and
// shifted copy of a smooth shape (where the statistics' rounding is tested).
In Sample(Input& in, std::size_t n) {
  // Drawn once, so a whole sample has the same kind. Scale and shift are drawn for every kind,
  // though only the last uses them.
  const int kind = in.Int(0, 2);
  const double scale = in.Value(), shift = in.Value();
  return In(n, [&](std::size_t k) {
    if (kind == 0) return in.Value();
    // Only seven distinct values are possible, so a sample of eight or more must contain ties.
    if (kind == 1) return static_cast<double>(in.Int(-3, 3));
    return shift + scale * (in.provider().ConsumeFloatingPointInRange<double>(-1.0, 1.0) +
                            static_cast<double>(k) * 1e-3);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int which = in.Pick(kUnivariateCount + 4);
  if (which < kUnivariateCount) {
    const Univariate& u = kUnivariate[which];
    const int n = SampleSize(in);
    // The buffer is empty for a negative n, which would otherwise convert to a huge std::size_t;
    // the test itself still receives the raw n.
    const In x = Sample(in, n > 0 ? n : 0);
    Out<double> probability(1);
    (void)u.test(x.get(), n, probability.get());
    x.CheckUnchanged(u.name);
    probability.CheckGuards(u.name);
    CheckProbabilityOrLeft(*probability, u.name);
    return 0;
  }
  // Selector 12 becomes case 0, and the last one, 15, falls to the default.
  switch (which - kUnivariateCount) {
    case 0: {  // KolmogorovSimpleTest
      const int n = SampleSize(in);
      const double mean = in.Value(), sd = in.Bool() ? in.Count(1e6) : in.Value();
      const In x = Sample(in, n > 0 ? n : 0);
      Out<double> probability(1);
      (void)KolmogorovSimpleTest(x.get(), mean, sd, n, probability.get());
      x.CheckUnchanged("KolmogorovSimpleTest");
      probability.CheckGuards("KolmogorovSimpleTest");
      // NaN fails both comparisons, so it is rejected too. An empty sample must also give a
      // probability; a negative size is exempt.
      if (n >= 0) {
        FUZZ_CHECK(*probability >= 0.0 && *probability <= 1.0,
                   "KolmogorovSimpleTest gave %.17g", *probability);
      }
      break;
    }
    case 1: {  // ChiSquareFisherTest
      const int k = in.Int(-2, 16);
      // Array length for k, with 0 for a negative or zero k, while the call still gets k itself.
      const std::size_t used = k > 0 ? k : 0;
      const In frequencies(used, [&](std::size_t) { return in.Bool() ? in.Count(1e6) : in.Value(); });
      const bool ascending = in.Bool();
      const In values(used, [&](std::size_t j) {
        // Strictly increasing steps of one half: 1.0, 1.5, 2.0, up to 8.5 for k = 16.
        return ascending ? static_cast<double>(j) * 0.5 + 1.0 : in.Value();
      });
      Out<double> expected(used), probability(1);
      (void)ChiSquareFisherTest(frequencies.get(), expected.get(), values.get(), k,
                                probability.get());
      frequencies.CheckUnchanged("ChiSquareFisherTest");
      values.CheckUnchanged("ChiSquareFisherTest");
      expected.CheckGuards("ChiSquareFisherTest");
      probability.CheckGuards("ChiSquareFisherTest");
      CheckProbabilityOrLeft(*probability, "ChiSquareFisherTest");
      // The expected frequencies must be filled completely or not at all; a partial fill fails.
      // With used = 0 both conditions hold.
      std::size_t written = 0;
      for (std::size_t j = 0; j < used; ++j) written += !expected.Unwritten(j);
      FUZZ_CHECK(written == 0 || written == used, "ChiSquareFisherTest wrote %zu of %zu", written,
                 used);
      break;
    }
    case 2: {  // VasicekTest
      const int n = SampleSize(in);
      // Half the draws keep m near the sample sizes, the others allow any int, including values
      // far beyond n.
      const int m = in.Bool() ? in.Int(-2, 40) : in.provider().ConsumeIntegral<int>();
      const In x = Sample(in, n > 0 ? n : 0);
      Out<double> critical(1);
      (void)VasicekTest(x.get(), n, m, critical.get());
      x.CheckUnchanged("VasicekTest");
      critical.CheckGuards("VasicekTest");
      // Required for every m, however extreme; only the write is checked, not the value.
      if (n >= 0) FUZZ_CHECK(!critical.Unwritten(0), "VasicekTest left the critical value");
      break;
    }
    default: {  // multivariate tests on an n x p matrix, n > p
      const Multivariate& t = kMultivariate[in.Int(0, 2)];
      const int n = in.Int(0, 24);
      // Keeps p below n whenever p is positive, with a cap of 6: n = 5 allows up to 4, n = 24 up
      // to 6, and n of 0 or 1 leaves only -1 and 0.
      const int p = in.Int(-1, n > 1 ? (n - 1 < 6 ? n - 1 : 6) : 0);
      const In x = Sample(in, Cells(n, p));
      Out<double> probability(1);
      (void)t.test(x.get(), n, p, probability.get());
      x.CheckUnchanged(t.name);
      probability.CheckGuards(t.name);
      CheckProbabilityOrLeft(*probability, t.name);
      break;
    }
  }
  return 0;
}
