// Fuzz target for lifefit: one export per input on censored samples of any
// doubles (times, and statuses that are mostly 0 or 1), with fitting grids of
// any values.
#include <algorithm>

#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

// Times: ordinary values (ties frequent), positive reals or any doubles.
std::vector<double> Times(Input& in, int n) {
  // One kind per sample. Kind 0 has 13 distinct values, so any sample of more than 13 times must
  // contain ties. The result is unsorted; callers that need order pass it through Ordered.
  const int kind = in.Int(0, 2);
  std::vector<double> t(n > 0 ? n : 0);
  for (double& v : t) {
    if (kind == 0) v = static_cast<double>(in.Int(0, 12));
    else if (kind == 1) v = in.provider().ConsumeFloatingPointInRange<double>(0.0, 50.0);
    else v = in.Value();
  }
  return t;
}

In Statuses(Input& in, int n) {
  // About one sample in eight takes its statuses from any doubles; the decision is made once, so
  // the others are strictly 0/1 throughout.
  const bool any = in.Int(0, 7) == 0;
  return In(n > 0 ? n : 0, [&](std::size_t) {
    return any ? in.Value() : static_cast<double>(in.Int(0, 1));
  });
}

// Non-decreasing times where the export asks for them (NaN last), but now
// and then in any order: the call must still return.
In Ordered(Input& in, std::vector<double> t) {
  if (in.Int(0, 7) != 0) {
    // A plain a < b is not a valid ordering once NaN occurs, and std::sort has undefined behaviour
    // then. Here NaN ranks after every number and two NaN compare as equal, which keeps the
    // ordering strict and weak.
    std::sort(t.begin(), t.end(), [](double a, double b) {
      return std::isnan(b) ? !std::isnan(a) : a < b;
    });
  }
  return In(t.size(), [&](std::size_t k) { return t[k]; });
}

// Fitting grid of m points: mostly ascending, sometimes any values.
In Grid(Input& in, int m) {
  const bool ascending = in.Int(0, 3) != 0;
  // The defaults 0 and 1 give the grid 0, 1, 2 and so on. A drawn width can be negative, zero or
  // NaN, so even the regular grid may descend, repeat one point or be NaN throughout: start 0 and
  // width -1 give 0, -1, -2.
  const double start = in.Bool() ? 0.0 : in.Value(), width = in.Bool() ? 1.0 : in.Value();
  return In(m > 0 ? m : 0, [&](std::size_t k) {
    return ascending ? start + width * static_cast<double>(k) : in.Value();
  });
}

// Applied to confidence limits, where NaN is an accepted answer for degenerate data.
void CheckUnit(double v, const char* what) {
  FUZZ_CHECK(std::isnan(v) || (v >= 0.0 && v <= 1.0), "%s gave a limit of %.17g", what, v);
}

void ProductLimit(Input& in, Export<role::ProductLimit> e) {
  const char* what = e.name;
  const int n = in.Int(-1, 48);
  const double level = in.Bool() ? 0.95 : in.Value();
  const In times = Ordered(in, Times(in, n));
  const In status = Statuses(in, n);
  const std::size_t room = n > 0 ? n : 0;
  Out<double> estimate(room), eventTimes(room), stdError(room), lower(room), upper(room);
  Out<int> m(1);
  e.fn(times.get(), status.get(), n, estimate.get(), eventTimes.get(), m.get(), level,
       stdError.get(), lower.get(), upper.get());
  times.CheckUnchanged(what);
  status.CheckUnchanged(what);
  for (const Out<double>* o : {&estimate, &eventTimes, &stdError, &lower, &upper})
    o->CheckGuards(what);
  m.CheckGuards(what);
  FUZZ_CHECK(*m >= 0 && static_cast<std::size_t>(*m) <= room, "%s: %d distinct times of %zu",
             what, *m, room);
  for (int j = 0; j < *m; ++j) {
    CheckUnit(lower[j], what);
    CheckUnit(upper[j], what);
  }
}

// A fit on n observations (at most maxN) with a fitting grid of m points:
// `call` passes the arguments and the outputs a, b (two-parameter fits only)
// and criterion.
template <class Call>
void Fitting(Input& in, const char* what, int maxN, bool twoParameters, Call call) {
  const int n = in.Int(-1, maxN), m = in.Int(-1, 24);
  const In times = Ordered(in, Times(in, n));
  const In status = Statuses(in, n);
  const In x = Grid(in, m);
  Out<double> freq(m > 0 ? m : 0), a(1), b(1), criterion(1);
  call(times.get(), status.get(), n, freq.get(), x.get(), m, a.get(), b.get(), criterion.get());
  times.CheckUnchanged(what);
  status.CheckUnchanged(what);
  x.CheckUnchanged(what);
  for (const Out<double>* o : {&freq, &a, &b, &criterion}) o->CheckGuards(what);
  FUZZ_CHECK(!a.Unwritten(0) && !criterion.Unwritten(0), "%s left its estimate or criterion", what);
  if (twoParameters) FUZZ_CHECK(!b.Unwritten(0), "%s left its second estimate", what);
}

void Fuzz(Input& in, Export<role::ProductLimit> e) { ProductLimit(in, e); }

void Fuzz(Input& in, Export<role::OneParameterFit> e) {
  Fitting(in, e.name, 64, false,
          [&](const double* t, const double* d, int n, double* freq, const double* x, int m,
              double* a, double*, double* criterion) { e.fn(t, d, n, freq, x, m, a, criterion); });
}

void Fuzz(Input& in, Export<role::TwoParameterFit> e) { Fitting(in, e.name, 64, true, e.fn); }

// The searches cost a grid of likelihoods per observation (tens of thousands
// for the location-scale models): fewer observations than the closed forms.
void Fuzz(Input& in, Export<role::SearchedFit> e) {
  Fitting(in, e.name, e.fn == &GammaFitting ? 16 : 8, true, e.fn);
}

void Fuzz(Input& in, Export<role::GoodnessOfFit> e) {
  const int m = in.Int(-1, 32);
  const In observed(m > 0 ? m : 0, [&](std::size_t) { return in.Count(1e6); });
  const In expected(m > 0 ? m : 0, [&](std::size_t) { return in.Bool() ? in.Count(1e6) : in.Value(); });
  (void)e.fn(observed.get(), expected.get(), m);
  observed.CheckUnchanged(e.name);
  expected.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::TwoSampleTest> e) {
  const char* what = e.name;
  const int n1 = in.Int(-1, 32), n2 = in.Int(-1, 32);
  const std::vector<double> t1 = Times(in, n1), t2 = Times(in, n2);
  const In times1(t1.size(), [&](std::size_t k) { return t1[k]; });
  const In times2(t2.size(), [&](std::size_t k) { return t2[k]; });
  const In status1 = Statuses(in, n1), status2 = Statuses(in, n2);
  Out<double> probability(1);
  (void)e.fn(times1.get(), status1.get(), n1, times2.get(), status2.get(), n2, probability.get());
  for (const In* a : {&times1, &times2, &status1, &status2}) a->CheckUnchanged(what);
  probability.CheckGuards(what);
  CheckProbabilityOrLeft(*probability, what);
}

void Fuzz(Input& in, Export<role::ProportionalHazards> e) {
  const char* what = e.name;
  const int n = in.Int(-1, 24), p = in.Int(-1, 4);
  const std::vector<double> t = Times(in, n);
  const In times(t.size(), [&](std::size_t k) { return t[k]; });
  const In status = Statuses(in, n);
  const bool ordinary = in.Bool();
  const In covariates(Cells(n, p), [&](std::size_t) {
    return ordinary ? static_cast<double>(in.Int(-3, 3)) : in.Value();
  });
  const std::size_t room = p > 0 ? p : 0;
  Out<double> beta(room), information(room);
  Out<int> iterations(1);
  const int result = e.fn(times.get(), status.get(), covariates.get(), beta.get(),
                          information.get(), n, p, iterations.get());
  CheckStatus(result, {0, -1, -2, -3}, what);
  for (const In* a : {&times, &status, &covariates}) a->CheckUnchanged(what);
  beta.CheckGuards(what);
  information.CheckGuards(what);
  iterations.CheckGuards(what);
  if (result != -1) {
    FUZZ_CHECK(*iterations >= 0 && *iterations <= 1000, "%s took %d steps", what, *iterations);
  }
}

template <class E>
constexpr bool kSearched = std::is_same_v<E, Export<role::SearchedFit>>;

}  // namespace

// One export per input. The searched fits cost tens of milliseconds a call
// under the sanitizers against tens of microseconds for the others, so they
// take one input in kSearchedShare and the other exports share the rest;
// fuzz.sh also has libFuzzer mutate fast inputs more often than slow ones.
constexpr int kSearchedShare = 32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::lifefit;
  Input in(data, size);
  const bool searched = in.Int(1, kSearchedShare) == kSearchedShare;  // not on exhausted input
  int count = 0;
  exportregistry::ForEach(Library{}, [&](auto e) { count += kSearched<decltype(e)> == searched; });
  int k = in.Pick(count);
  exportregistry::ForEach(Library{}, [&](auto e) {
    if (kSearched<decltype(e)> == searched && k-- == 0) Fuzz(in, e);
  });
  return 0;
}
