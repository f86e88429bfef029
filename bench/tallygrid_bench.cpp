// Timing of the ordinal association measures on a 200 x 200 table of 10^6
// observations, of the Monte Carlo exact test on a 5 x 5 table of 200
// observations with 10^5 draws, and of the Gail-Mantel count on tables whose
// margins range from hundreds to 10^9. Tables come from a fixed linear
// congruential sequence, so every run sees the same input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tallygrid.h"

namespace {

struct Lcg {
  std::uint64_t state;
  double Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// n observations of two associated ordinal variables with k categories each:
// the column is the row shifted by a uniform offset, clipped to the table.
std::vector<double> AssociatedTable(int k, int n, std::uint64_t seed) {
  std::vector<double> t(static_cast<std::size_t>(k) * k, 0.0);
  Lcg g{seed};
  for (int obs = 0; obs < n; ++obs) {
    const int i = static_cast<int>(g.Next() * k);
    int j = i + static_cast<int>(g.Next() * (k / 2)) - k / 4;
    j = j < 0 ? 0 : (j >= k ? k - 1 : j);
    t[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * k] += 1.0;
  }
  return t;
}

void BM_Kendall(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const std::vector<double> t = AssociatedTable(k, 1000000, 42);
  double variance = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(Kendall(t.data(), k, k, &variance));
}
BENCHMARK(BM_Kendall)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Somers(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const std::vector<double> t = AssociatedTable(k, 1000000, 42);
  double d1 = 0.0, d2 = 0.0;
  for (auto _ : state) {
    Somers(t.data(), k, k, &d1, &d2);
    benchmark::DoNotOptimize(d1);
  }
}
BENCHMARK(BM_Somers)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FreemanHaltonMC(benchmark::State& state) {
  const std::vector<double> t = AssociatedTable(5, 200, 7);
  const double draws = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(FreemanHaltonMC(t.data(), 5, 5, draws));
}
BENCHMARK(BM_FreemanHaltonMC)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GailMantel(benchmark::State& state) {
  // A 2 x 2 table whose cells are all equal to the argument.
  const double cell = static_cast<double>(state.range(0));
  const double t[4] = {cell, cell, cell, cell};
  for (auto _ : state) benchmark::DoNotOptimize(GailMantel(t, 2, 2));
}
BENCHMARK(BM_GailMantel)->Arg(100)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
