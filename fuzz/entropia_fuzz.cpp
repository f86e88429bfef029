// Fuzz target for entropia: one export per input (the registry's k-th),
// arguments from the bytes.
#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

// Category counts are drawn from -2 up to this bound, so empty and negative counts occur while the
// arrays stay small.
constexpr int kMaxCategories = 64;

// The elements need not sum to 1, and Count(1.0) can also return whole numbers up to 12. A
// negative n gives an empty block while the export still receives n itself.
In Distribution(Input& in, int n) {
  return In(n > 0 ? n : 0, [&](std::size_t) { return in.Bool() ? in.Count(1.0) : in.Value(); });
}

// N sizes no array here, so it can take any int without a large allocation.
int Observations(Input& in) {
  return in.Bool() ? in.Int(-2, 1000) : in.provider().ConsumeIntegral<int>();
}

// The returned entropy is discarded, so this call tests only memory access and that p stays
// unchanged.
void Fuzz(Input& in, Export<role::EntropyOf> e) {
  const int n = in.Int(-2, kMaxCategories);
  const double L = in.Value();
  const In p = Distribution(in, n);
  (void)e.fn(p.get(), n, L);
  p.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::EntropyVariance> e) {
  const int n = in.Int(-2, kMaxCategories);
  const int N = Observations(in);
  const double L = in.Value();
  const In p = Distribution(in, n);
  (void)e.fn(p.get(), n, N, L);
  p.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::EntropyComparison> e) {
  const int c1 = in.Int(-2, kMaxCategories), c2 = in.Int(-2, kMaxCategories);
  const int N1 = Observations(in);
  const int N2 = Observations(in);
  const double L = in.Value();
  const In p1 = Distribution(in, c1), p2 = Distribution(in, c2);
  Out<double> statistic(1), probability(1);
  e.fn(p1.get(), c1, N1, p2.get(), c2, N2, L, statistic.get(), probability.get());
  p1.CheckUnchanged(e.name);
  p2.CheckUnchanged(e.name);
  statistic.CheckGuards(e.name);
  probability.CheckGuards(e.name);
  // The sentinel is itself a NaN, which CheckProbability accepts, so a probability left unwritten
  // is caught only here. Both outputs must be written even for negative counts.
  FUZZ_CHECK(!statistic.Unwritten(0) && !probability.Unwritten(0), "%s left an output", e.name);
  CheckProbability(*probability, e.name);
}

void Fuzz(Input& in, Export<role::MaximumEntropy> e) {
  const int S = in.provider().ConsumeIntegral<int>();
  (void)e.fn(S, in.Value());
}

void Fuzz(Input& in, Export<role::EntropyAgainstMaximum> e) {
  const double hmax = in.Value(), h = in.Value();
  (void)e.fn(hmax, h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::entropia;
  Input in(data, size);
  // The export index is consumed before any argument, so changing the number of exports changes
  // what a saved input means.
  exportregistry::VisitNth<Library>(in.Pick(exportregistry::Count<Library>()),
                                    [&](auto e) { Fuzz(in, e); });
  return 0;
}

