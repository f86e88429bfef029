// Timing of classical scaling (distances, double centring, Jacobi
// eigen-decomposition) of 100 and 500 points in 3 and in 10 dimensions, and
// of a stress descent of 200 points run for 50 iterations. The points are a
// fixed pseudo-random cloud (a linear congruential sequence, so every run
// sees the same input).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "proxmap.h"

namespace {

std::vector<double> Cloud(int n, int m) {
  std::vector<double> x(static_cast<std::size_t>(n) * m);
  std::uint64_t state = 12345;
  for (double& v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(state >> 11) / 9007199254740992.0 * 10.0;
  }
  return x;
}

void BM_ClassicalScaling(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<double> points = Cloud(n, m);
  std::vector<double> d(static_cast<std::size_t>(n) * n), b(d.size()), coords(d.size()), lambda(n);
  int dims = 0;
  for (auto _ : state) {
    DifferenceMatrix(points.data(), d.data(), m, n, 1);
    ScalarMatrix(d.data(), b.data(), n);
    const int status = Torgerson(b.data(), n, coords.data(), lambda.data(), &dims);
    if (status != STATLIBS_OK) state.SkipWithError("Torgerson failed");
    benchmark::DoNotOptimize(coords.data());
  }
}
BENCHMARK(BM_ClassicalScaling)
    ->Args({100, 3})
    ->Args({500, 3})
    ->Args({500, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_StressDescent(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = 3, q = 2, limit = 50;
  const std::vector<double> start = Cloud(n, m);
  std::vector<double> points, coords(static_cast<std::size_t>(n) * n), lambda(n), stress(limit);
  int iterations = 0, status = 0;
  for (auto _ : state) {
    points = start;
    // Tolerance 0 and a small step: the run goes the full 50 iterations.
    status = Kruskal(points.data(), m, n, q, coords.data(), lambda.data(), 1, limit, &iterations,
                     stress.data(), 1e-3, 0.0);
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["iterations"] = iterations;
  state.counters["status"] = status;
}
BENCHMARK(BM_StressDescent)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
