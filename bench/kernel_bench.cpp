// Timing of the Jacobi eigen-solver on dense random symmetric matrices
// (entries uniform on [-1, 1] from a fixed linear congruential sequence) at
// tolerance 1e-6 on the off-diagonal norm, and of the Gaussian-elimination
// inverse. Each iteration restores the input first (outside the timing).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kernel/eigen.h"
#include "kernel/matrix.h"

namespace {

std::vector<double> RandomSymmetric(int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  std::uint64_t state = 2718281828;
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double v = static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
      a[i + static_cast<std::size_t>(j) * n] = v;
      a[j + static_cast<std::size_t>(i) * n] = v;
    }
  }
  return a;
}

void BM_SymmetricEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> input = RandomSymmetric(n);
  std::vector<double> a(input.size()), v(input.size());
  int rotations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a = input;
    state.ResumeTiming();
    if (kernel::SymmetricEigen(a.data(), n, 1e-6, &rotations, v.data()) != 0)
      state.SkipWithError("SymmetricEigen failed");
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["rotations"] = rotations;
}
BENCHMARK(BM_SymmetricEigen)->Arg(50)->Arg(64)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_InvertMatrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a = RandomSymmetric(n);
  for (int i = 0; i < n; ++i) a[i + static_cast<std::size_t>(i) * n] += n;  // well conditioned
  std::vector<double> inv(a.size());
  for (auto _ : state) {
    if (kernel::InvertMatrix(a.data(), inv.data(), n) != 0) state.SkipWithError("singular");
    benchmark::DoNotOptimize(inv.data());
  }
}
BENCHMARK(BM_InvertMatrix)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
