// Timing of the tests of normality on fixed pseudo-random normal samples (a
// linear congruential sequence turned normal by the Box-Muller transform, so
// every run sees the same input), at the sizes of the performance table:
// the EDF tests and Vasicek's test at n = 10^6, Shapiro-Francia at n = 5000
// and 10^6, Shapiro-Wilk at its largest n = 50, the moment tests at 10^6 and
// Mardia's tests on 1000 observations of 3 variables. The building blocks
// (the ascending sort, the normal distribution function and its quantile)
// are timed on their own as well.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bellshape.h"
#include "internal.h"
#include "kernel/distributions.h"

namespace {

std::vector<double> NormalSample(int n, std::uint64_t seed) {
  std::vector<double> x(static_cast<std::size_t>(n));
  std::uint64_t state = seed;
  auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  for (int i = 0; i < n; i += 2) {
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double t = 6.283185307179586 * uniform();
    x[i] = 10.0 + 2.0 * r * std::cos(t);
    if (i + 1 < n) x[i + 1] = 10.0 + 2.0 * r * std::sin(t);
  }
  return x;
}

using UnivariateTest = double (*)(const double*, int, double*);

void RunUnivariate(benchmark::State& state, UnivariateTest test) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = NormalSample(n, 20240611);
  double probability = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(test(x.data(), n, &probability));
    benchmark::DoNotOptimize(probability);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_AndersonDarling(benchmark::State& s) { RunUnivariate(s, AndersonDarlingTest); }
void BM_CramerVonMises(benchmark::State& s) { RunUnivariate(s, CramerVonMisesTest); }
void BM_Kolmogorov(benchmark::State& s) { RunUnivariate(s, KolmogorovTest); }
void BM_Smirnov(benchmark::State& s) { RunUnivariate(s, SmirnovTest); }
void BM_ShapiroFrancia(benchmark::State& s) { RunUnivariate(s, ShapiroFranciaTest); }
void BM_ShapiroWilk(benchmark::State& s) { RunUnivariate(s, ShapiroWilkTest); }
void BM_Skewness(benchmark::State& s) { RunUnivariate(s, SkewnessTest); }
void BM_Kurtosis(benchmark::State& s) { RunUnivariate(s, KurtosisTest); }
void BM_JarqueBera(benchmark::State& s) { RunUnivariate(s, JarqueBeraTest); }
void BM_DAgostino(benchmark::State& s) { RunUnivariate(s, DAgostinoTest); }
void BM_Geary(benchmark::State& s) { RunUnivariate(s, GearyTest); }
void BM_EppsPulley(benchmark::State& s) { RunUnivariate(s, EppsPulleyTest); }

constexpr int kMillion = 1000000;

BENCHMARK(BM_AndersonDarling)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CramerVonMises)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kolmogorov)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smirnov)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapiroFrancia)->Arg(5000)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapiroWilk)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Skewness)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kurtosis)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JarqueBera)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DAgostino)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Geary)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EppsPulley)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_KolmogorovSimple(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = NormalSample(n, 20240611);
  double probability = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KolmogorovSimpleTest(x.data(), 10.0, 2.0, n, &probability));
    benchmark::DoNotOptimize(probability);
  }
}
BENCHMARK(BM_KolmogorovSimple)->Arg(kMillion)->Unit(benchmark::kMillisecond);

void BM_Vasicek(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = NormalSample(n, 20240611);
  double critical = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VasicekTest(x.data(), n, 3, &critical));
    benchmark::DoNotOptimize(critical);
  }
}
BENCHMARK(BM_Vasicek)->Arg(kMillion)->Unit(benchmark::kMillisecond);

using MultivariateTest = double (*)(const double*, int, int, double*);

void RunMultivariate(benchmark::State& state, MultivariateTest test) {
  const int n = static_cast<int>(state.range(0)), p = 3;
  const std::vector<double> x = NormalSample(n * p, 31415926);
  double probability = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(test(x.data(), n, p, &probability));
    benchmark::DoNotOptimize(probability);
  }
}

void BM_MardiaSkewness(benchmark::State& s) { RunMultivariate(s, MardiaSkewnessTest); }
void BM_MardiaKurtosis(benchmark::State& s) { RunMultivariate(s, MardiaKurtosisTest); }
void BM_HenzeZirkler(benchmark::State& s) { RunMultivariate(s, HenzeZirklerTest); }
BENCHMARK(BM_MardiaSkewness)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MardiaKurtosis)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HenzeZirkler)->Arg(1000)->Unit(benchmark::kMillisecond);

// The ascending sort on its own; each iteration sorts a fresh copy (the copy
// is outside the timing).
void BM_SortAscending(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = NormalSample(n, 20240611);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    state.PauseTiming();
    y = x;
    state.ResumeTiming();
    bellshape::SortAscending(y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortAscending)->Arg(50)->Arg(5000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

// The copying sort the tests use: the sample stays put, the sorted copy is
// written into an array of the caller's.
void BM_SortAscendingCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = NormalSample(n, 20240611);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    bellshape::SortAscendingCopy(x.data(), n, y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortAscendingCopy)->Arg(5000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

// Phi and its quantile over a grid of arguments (10^4 calls per iteration).
void BM_NormalCdf(benchmark::State& state) {
  std::vector<double> z(10000);
  for (int i = 0; i < 10000; ++i) z[i] = -8.0 + 16.0 * (i + 0.5) / 10000.0;
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : z) sum += kernel::NormalCdf(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NormalCdf)->Unit(benchmark::kMicrosecond);

void BM_NormalQuantile(benchmark::State& state) {
  std::vector<double> p(10000);
  for (int i = 0; i < 10000; ++i) p[i] = (i + 0.625) / 10000.25;
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : p) sum += kernel::NormalQuantile(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NormalQuantile)->Unit(benchmark::kMillisecond);

}  // namespace
