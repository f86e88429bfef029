// Fuzz target for entropia: one export per input, arguments from the bytes.
#include "entropia.h"

#include "fuzz_support.h"

using namespace fuzzsupport;

namespace {

constexpr int kMaxCategories = 64;

In Distribution(Input& in, int n) {
  // A negative n yields an empty block here, while the caller still passes the raw n to the
  // export. Each element picks its own source, so one array can mix count-like values with NaN or
  // infinities.
  return In(n > 0 ? n : 0, [&](std::size_t) { return in.Bool() ? in.Count(1.0) : in.Value(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.Pick(5)) {
    case 0: {  // Entropy
      // With n = -2 the export receives -2 together with a zero-length block, so the address
      // sanitizer reports even a single element read.
      const int n = in.Int(-2, kMaxCategories);
      const double L = in.Value();
      const In p = Distribution(in, n);
      (void)Entropy(p.get(), n, L);
      p.CheckUnchanged("Entropy");
      break;
    }
    case 1: {  // DispersionEntropy
      const int n = in.Int(-2, kMaxCategories);
      // N is drawn independently of p and need not match its contents; half the draws stay near
      // zero and the rest span the whole int range.
      const int N = in.Bool() ? in.Int(-2, 1000) : in.provider().ConsumeIntegral<int>();
      const double L = in.Value();
      const In p = Distribution(in, n);
      (void)DispersionEntropy(p.get(), n, N, L);
      p.CheckUnchanged("DispersionEntropy");
      break;
    }
    case 2: {  // Hutcheson
      const int c1 = in.Int(-2, kMaxCategories), c2 = in.Int(-2, kMaxCategories);
      const int N1 = in.Bool() ? in.Int(-2, 1000) : in.provider().ConsumeIntegral<int>();
      const int N2 = in.Bool() ? in.Int(-2, 1000) : in.provider().ConsumeIntegral<int>();
      const double L = in.Value();
      const In p1 = Distribution(in, c1), p2 = Distribution(in, c2);
      Out<double> statistic(1), probability(1);
      Hutcheson(p1.get(), c1, N1, p2.get(), c2, N2, L, statistic.get(), probability.get());
      p1.CheckUnchanged("Hutcheson");
      p2.CheckUnchanged("Hutcheson");
      statistic.CheckGuards("Hutcheson");
      probability.CheckGuards("Hutcheson");
      // Both outputs start as sentinels and must be replaced for every argument set, including
      // negative category counts and totals.
      FUZZ_CHECK(!statistic.Unwritten(0) && !probability.Unwritten(0), "Hutcheson left an output");
      CheckProbability(*probability, "Hutcheson");
      break;
    }
    case 3:  // MaxEntropy
      (void)MaxEntropy(in.provider().ConsumeIntegral<int>(), in.Value());
      break;
    case 4: {  // RelEntropy, Surplus, Organization
      // One pair feeds all three functions, so each sees the same extremes.
      const double hmax = in.Value(), h = in.Value();
      (void)RelEntropy(hmax, h);
      (void)Surplus(hmax, h);
      (void)Organization(hmax, h);
      break;
    }
    // Pick(5) gives 0 to 4, so this label is never reached.
    default:
      break;
  }
  return 0;
}
