// Fuzz target for tallygrid: one export per input on an R x C (or k x k)
// table of any shape up to 8 x 8 whose cells are any doubles.
#include "tallygrid.h"

#include "fuzz_support.h"

using namespace fuzzsupport;

namespace {

constexpr int kMaxSide = 8;

// Cells: counts, fractional, negative or special values; with a limit, no
// finite cell exceeds it in magnitude.
In Table(Input& in, int R, int C, double limit = 0.0) {
  if (limit > 0.0) return In(Cells(R, C), [&](std::size_t) { return in.Count(limit); });
  return In(Cells(R, C), [&](std::size_t) { return in.Bool() ? in.Count(1e9) : in.Value(); });
}

// The table count and the Monte Carlo p-value cost time in proportion to
// the counts; their cells stay below 10^4 here so that one input runs in
// milliseconds.
constexpr double kExactLimit = 1e4;

double Draws(Input& in) {
  static const double kSpecial[] = {0.0, -1.0, 0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 9007199254740992.0,
                                    1e300};
  if (in.Bool()) return kSpecial[in.Int(0, static_cast<int>(std::size(kSpecial)) - 1)];
  return static_cast<double>(in.Int(1, 64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int which = in.Pick(11);
  const int R = in.Int(-1, kMaxSide), C = in.Int(-1, kMaxSide);
  switch (which) {
    case 0: {  // divergence statistics without a parameter
      const In t = Table(in, R, C);
      (void)ChiSquare(t.get(), R, C);
      (void)LikelihoodRatio(t.get(), R, C);
      (void)Haberman(t.get(), R, C);
      (void)Zelterman(t.get(), R, C);
      (void)SimonoffTsai(t.get(), R, C);
      t.CheckUnchanged("divergence statistics");
      break;
    }
    case 1: {  // CressieRead
      const double lambda = in.Value();
      const In t = Table(in, R, C);
      (void)CressieRead(t.get(), R, C, lambda);
      t.CheckUnchanged("CressieRead");
      break;
    }
    case 2: {  // Hellinger
      const double w = in.Bool() ? in.provider().ConsumeProbability<double>() : in.Value();
      const In t = Table(in, R, C);
      (void)Hellinger(t.get(), R, C, w);
      t.CheckUnchanged("Hellinger");
      break;
    }
    case 3: {  // PearsonX, Cramer, Kendall
      const In t = Table(in, R, C);
      Out<double> chi(1), factor(1), variance(1);
      (void)PearsonX(t.get(), R, C, chi.get());
      (void)Cramer(t.get(), R, C, factor.get());
      (void)Kendall(t.get(), R, C, variance.get());
      t.CheckUnchanged("association measures");
      chi.CheckGuards("PearsonX");
      factor.CheckGuards("Cramer");
      variance.CheckGuards("Kendall");
      break;
    }
    case 4: {  // Somers
      const In t = Table(in, R, C);
      Out<double> d1(1), d2(1);
      Somers(t.get(), R, C, d1.get(), d2.get());
      t.CheckUnchanged("Somers");
      d1.CheckGuards("Somers");
      d2.CheckGuards("Somers");
      break;
    }
    case 5:
    case 6:
    case 7: {  // square tables
      const int k = R;
      const In t = Table(in, k, k);
      if (which == 5) (void)BowkerTest(t.get(), k);
      if (which == 6) (void)StuartMaxwellTest(t.get(), k);
      if (which == 7) (void)BhapkarTest(t.get(), k);
      t.CheckUnchanged("symmetry test");
      break;
    }
    case 8:
    case 9: {  // FreemanHaltonMC
      const double B = Draws(in);
      const In t = Table(in, R, C, kExactLimit);
      const double p = FreemanHaltonMC(t.get(), R, C, B);
      t.CheckUnchanged("FreemanHaltonMC");
      CheckProbability(p, "FreemanHaltonMC");
      break;
    }
    default: {  // GailMantel
      const In t = Table(in, R, C, kExactLimit);
      const double count = GailMantel(t.get(), R, C);
      t.CheckUnchanged("GailMantel");
      FUZZ_CHECK(std::isnan(count) || std::isinf(count) || count == std::floor(count),
                 "GailMantel gave a table count of %.17g", count);
      break;
    }
  }
  return 0;
}
