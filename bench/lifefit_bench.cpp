// Timing of the survival procedures at the sizes where their one-pass,
// sort-and-count and pruned-search forms matter: product-limit curves of 10^6
// sorted observations, the two-sample tests on two samples of 10^5,
// proportional-hazards regression with n = 10^4 and p = 5, and the searched
// fits on 10^4 observations with 30 % censoring and a grid of 20 points.
// Samples are lognormal lifetimes from a fixed linear congruential sequence
// (every run sees the same input), rounded to two decimals so that times tie.
// bench/lifefit_peers.py times the same procedures against their peers
// (statsmodels, R's survival) on shared data in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lifefit.h"

namespace {

struct Generator {
  std::uint64_t state;
  double Uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() {
    const double u = Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

struct Sample {
  std::vector<double> t, s;
};

// Lognormal lifetimes (median 10), about `censored` of them censored.
Sample Lifetimes(int n, std::uint64_t seed, double censored, bool sorted) {
  Generator g{seed};
  Sample a;
  a.t.resize(n);
  a.s.resize(n);
  for (int i = 0; i < n; ++i) {
    a.t[i] = std::round(std::exp(std::log(10.0) + 0.8 * g.Normal()) * 100.0) / 100.0 + 0.01;
    a.s[i] = g.Uniform() < censored ? 0.0 : 1.0;
  }
  if (sorted) {
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) { return a.t[x] < a.t[y]; });
    Sample b;
    for (int i : order) {
      b.t.push_back(a.t[i]);
      b.s.push_back(a.s[i]);
    }
    return b;
  }
  return a;
}

void BM_LifeTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Sample a = Lifetimes(n, 1, 0.3, true);
  std::vector<double> e(n), at(n), se(n), lo(n), hi(n);
  int m = 0;
  for (auto _ : state) {
    (state.range(1) ? Hazard : Survive)(a.t.data(), a.s.data(), n, e.data(), at.data(), &m, 0.95,
                                        se.data(), lo.data(), hi.data());
    benchmark::DoNotOptimize(e.data());
  }
  state.SetLabel(state.range(1) ? "Hazard" : "Survive");
}
BENCHMARK(BM_LifeTable)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);

void BM_TwoSample(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Sample a = Lifetimes(n, 2, 0.3, false), b = Lifetimes(n, 3, 0.3, false);
  double p = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize((state.range(1) ? GehanTest : CoxTest)(
        a.t.data(), a.s.data(), n, b.t.data(), b.s.data(), n, &p));
  }
  state.SetLabel(state.range(1) ? "GehanTest" : "CoxTest");
}
BENCHMARK(BM_TwoSample)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_CoxHazard(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), p = static_cast<int>(state.range(1));
  const Sample a = Lifetimes(n, 4, 0.3, false);
  Generator g{5};
  std::vector<double> x(static_cast<std::size_t>(n) * p), beta(p), info(p);
  for (double& v : x) v = g.Normal();
  int iterations = 0;
  for (auto _ : state) {
    if (CoxHazard(a.t.data(), a.s.data(), x.data(), beta.data(), info.data(), n, p,
                  &iterations) != 0)
      state.SkipWithError("CoxHazard failed");
    benchmark::DoNotOptimize(beta.data());
  }
}
BENCHMARK(BM_CoxHazard)->Args({10000, 5})->Unit(benchmark::kMillisecond);

using Fit = void (*)(const double*, const double*, int, double*, const double*, int, double*,
                     double*, double*);

// The third argument 1 gives one observation the status 0.5: an unusual
// observation, evaluated exactly at every grid point.
void BM_SearchedFit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Sample a = Lifetimes(n, 6, 0.3, false);
  if (state.range(2)) a.s[n / 2] = 0.5;
  std::vector<double> x(20), freq(20);
  for (int i = 0; i < 20; ++i) x[i] = 1.0 + 2.0 * i;
  const Fit fits[] = {GammaFitting, LognormalFitting, LoglogisticFitting};
  const char* names[] = {"GammaFitting", "LognormalFitting", "LoglogisticFitting"};
  double u = 0.0, v = 0.0, crit = 0.0;
  for (auto _ : state) {
    fits[state.range(1)](a.t.data(), a.s.data(), n, freq.data(), x.data(), 20, &u, &v, &crit);
    benchmark::DoNotOptimize(crit);
  }
  state.SetLabel(std::string(names[state.range(1)]) + (state.range(2) ? ", one status 0.5" : ""));
}
BENCHMARK(BM_SearchedFit)
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 2, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({10000, 2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
