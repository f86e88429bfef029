// Fuzz target for bellshape: one test of normality per input on a sample (or
// an n x p data matrix, or grouped frequencies) of any doubles.
#include <climits>

#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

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

void Fuzz(Input& in, Export<role::OneSampleTest> e) {
  const int n = SampleSize(in);
  const In x = Sample(in, n > 0 ? n : 0);
  Out<double> probability(1);
  (void)e.fn(x.get(), n, probability.get());
  x.CheckUnchanged(e.name);
  probability.CheckGuards(e.name);
  CheckProbabilityOrLeft(*probability, e.name);
}

void Fuzz(Input& in, Export<role::GivenLawTest> e) {
  const int n = SampleSize(in);
  const double mean = in.Value(), sd = in.Bool() ? in.Count(1e6) : in.Value();
  const In x = Sample(in, n > 0 ? n : 0);
  Out<double> probability(1);
  (void)e.fn(x.get(), mean, sd, n, probability.get());
  x.CheckUnchanged(e.name);
  probability.CheckGuards(e.name);
  if (n >= 0) {
    FUZZ_CHECK(*probability >= 0.0 && *probability <= 1.0, "%s gave %.17g", e.name, *probability);
  }
}

void Fuzz(Input& in, Export<role::GroupedTest> e) {
  const int k = in.Int(-2, 16);
  const std::size_t used = k > 0 ? k : 0;
  const In frequencies(used, [&](std::size_t) { return in.Bool() ? in.Count(1e6) : in.Value(); });
  const bool ascending = in.Bool();
  const In values(used, [&](std::size_t j) {
    return ascending ? static_cast<double>(j) * 0.5 + 1.0 : in.Value();
  });
  Out<double> expected(used), probability(1);
  (void)e.fn(frequencies.get(), expected.get(), values.get(), k, probability.get());
  frequencies.CheckUnchanged(e.name);
  values.CheckUnchanged(e.name);
  expected.CheckGuards(e.name);
  probability.CheckGuards(e.name);
  CheckProbabilityOrLeft(*probability, e.name);
  std::size_t written = 0;
  for (std::size_t j = 0; j < used; ++j) written += !expected.Unwritten(j);
  FUZZ_CHECK(written == 0 || written == used, "%s wrote %zu of %zu", e.name, written, used);
}

void Fuzz(Input& in, Export<role::SpacingTest> e) {
  const int n = SampleSize(in);
  const int m = in.Bool() ? in.Int(-2, 40) : in.provider().ConsumeIntegral<int>();
  const In x = Sample(in, n > 0 ? n : 0);
  Out<double> critical(1);
  (void)e.fn(x.get(), n, m, critical.get());
  x.CheckUnchanged(e.name);
  critical.CheckGuards(e.name);
  if (n >= 0) FUZZ_CHECK(!critical.Unwritten(0), "%s left the critical value", e.name);
}

// Multivariate tests on an n x p matrix, n > p.
void Fuzz(Input& in, Export<role::MultivariateTest> e) {
  const int n = in.Int(0, 24);
  const int p = in.Int(-1, n > 1 ? (n - 1 < 6 ? n - 1 : 6) : 0);
  const In x = Sample(in, Cells(n, p));
  Out<double> probability(1);
  (void)e.fn(x.get(), n, p, probability.get());
  x.CheckUnchanged(e.name);
  probability.CheckGuards(e.name);
  CheckProbabilityOrLeft(*probability, e.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::bellshape;
  Input in(data, size);
  exportregistry::VisitNth<Library>(in.Pick(exportregistry::Count<Library>()),
                                    [&](auto e) { Fuzz(in, e); });
  return 0;
}
