// Fuzz target for tallygrid: one export per input on an R x C (or k x k)
// table of any shape up to 8 x 8 whose cells are any doubles.
#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

constexpr int kMaxSide = 8;

// Cells: counts, fractional, negative or special values; with a limit, no
// finite cell exceeds it in magnitude.
In Table(Input& in, int R, int C, double limit = 0.0) {
  if (limit > 0.0) return In(Cells(R, C), [&](std::size_t) { return in.Count(limit); });
  return In(Cells(R, C), [&](std::size_t) { return in.Bool() ? in.Count(1e9) : in.Value(); });
}

// The Monte Carlo p-value builds a table of N + 1 log-factorials and
// refuses totals beyond 2^22; cells of up to 10^5 in tables of up to 64
// cells reach both sides of that limit while one input still runs in
// milliseconds. The table count's cost does not grow with the counts, so
// its cells take any value.
constexpr double kExactLimit = 1e5;

double Draws(Input& in) {
  static const double kSpecial[] = {0.0, -1.0, 0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 9007199254740992.0,
                                    1e300};
  if (in.Bool()) return kSpecial[in.Int(0, static_cast<int>(std::size(kSpecial)) - 1)];
  return static_cast<double>(in.Int(1, 64));
}

// Each call gets an R x C shape drawn before its arguments.
void Fuzz(Input& in, Export<role::TableStatistic> e, int R, int C) {
  const In t = Table(in, R, C);
  (void)e.fn(t.get(), R, C);
  t.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::PowerDivergence> e, int R, int C) {
  const double lambda = in.Value();
  const In t = Table(in, R, C);
  (void)e.fn(t.get(), R, C, lambda);
  t.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::HellingerDivergence> e, int R, int C) {
  const double w = in.Bool() ? in.provider().ConsumeProbability<double>() : in.Value();
  const In t = Table(in, R, C);
  (void)e.fn(t.get(), R, C, w);
  t.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::TableMeasure> e, int R, int C) {
  const In t = Table(in, R, C);
  Out<double> extra(1);
  (void)e.fn(t.get(), R, C, extra.get());
  t.CheckUnchanged(e.name);
  extra.CheckGuards(e.name);
}

void Fuzz(Input& in, Export<role::SomersPair> e, int R, int C) {
  const In t = Table(in, R, C);
  Out<double> d1(1), d2(1);
  e.fn(t.get(), R, C, d1.get(), d2.get());
  t.CheckUnchanged(e.name);
  d1.CheckGuards(e.name);
  d2.CheckGuards(e.name);
}

// Square tables take R as their side.
void Fuzz(Input& in, Export<role::SquareTableTest> e, int R, int) {
  const int k = R;
  const In t = Table(in, k, k);
  (void)e.fn(t.get(), k);
  t.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::MonteCarloExactTest> e, int R, int C) {
  const double B = Draws(in);
  const In t = Table(in, R, C, kExactLimit);
  const double p = e.fn(t.get(), R, C, B);
  t.CheckUnchanged(e.name);
  CheckProbability(p, e.name);
}

void Fuzz(Input& in, Export<role::TableCount> e, int R, int C) {
  const In t = Table(in, R, C);
  const double count = e.fn(t.get(), R, C);
  t.CheckUnchanged(e.name);
  FUZZ_CHECK(std::isnan(count) || std::isinf(count) || count == std::floor(count),
             "%s gave a table count of %.17g", e.name, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::tallygrid;
  Input in(data, size);
  const int which = in.Pick(exportregistry::Count<Library>());
  const int R = in.Int(-1, kMaxSide), C = in.Int(-1, kMaxSide);
  exportregistry::VisitNth<Library>(which, [&](auto e) { Fuzz(in, e, R, C); });
  return 0;
}
