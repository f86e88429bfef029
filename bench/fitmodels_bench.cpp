// Timing of the fitmodels procedures at the sizes where the direct
// leverages, the band form of the Durbin-Watson traces and the single pass
// over each group matter: least squares with leverages for n = 10^6, p = 10;
// Durbin-Watson moments for T = 10^5, k = 5; logistic and Poisson fits and
// the three discriminant fits for 10^5 observations of 10 variables (three
// groups). Inputs are fixed pseudo-random draws (a linear congruential
// sequence), the responses drawn from a model with moderate coefficients.
// bench/fitmodels_peer.py times the peers on the same kind of data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fitmodels.h"

namespace {

struct Draws {
  std::uint64_t state;
  double Uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() {  // Box-Muller, one of the pair
    const double u = Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

// n x p design: a column of ones, then standard normal regressors.
std::vector<double> Design(int n, int p, std::uint64_t seed) {
  Draws d{seed};
  std::vector<double> x(static_cast<std::size_t>(n) * p, 1.0);
  for (std::size_t i = n; i < x.size(); ++i) x[i] = d.Normal();
  return x;
}

double Eta(const std::vector<double>& x, int n, int p, int t) {
  double eta = 0.0;
  for (int k = 0; k < p; ++k) eta += (k % 2 ? 0.3 : -0.2) * x[t + static_cast<std::size_t>(k) * n];
  return eta;
}

void BM_LinearRegression(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), p = 10;
  const std::vector<double> x = Design(n, p, 1);
  Draws d{2};
  std::vector<double> y(n);
  for (int t = 0; t < n; ++t) y[t] = Eta(x, n, p, t) + d.Normal();
  std::vector<double> b(p), inv(p * p), h(n), root(p);
  for (auto _ : state) {
    if (LinearRegression(y.data(), x.data(), b.data(), p, n, inv.data(), h.data(), root.data()) != 0)
      state.SkipWithError("LinearRegression failed");
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(BM_LinearRegression)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DurbinWatson(benchmark::State& state) {
  const int T = static_cast<int>(state.range(0)), k = 5;
  const std::vector<double> x = Design(T, k, 3);
  double mean = 0, variance = 0;
  for (auto _ : state) {
    if (DurbinWatsonBetaPars(x.data(), k, T, &mean, &variance) != 0)
      state.SkipWithError("DurbinWatsonBetaPars failed");
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_DurbinWatson)->Arg(100000)->Unit(benchmark::kMillisecond);

using Fit = int (*)(const double*, const double*, double*, int, int, int*, double*);

void RunGlm(benchmark::State& state, Fit fit, bool poisson) {
  const int n = static_cast<int>(state.range(0)), p = 10;
  const std::vector<double> x = Design(n, p, 4);
  Draws d{5};
  std::vector<double> y(n);
  for (int t = 0; t < n; ++t) {
    const double eta = Eta(x, n, p, t);
    if (poisson) {  // inversion of the Poisson distribution function
      const double mu = std::exp(eta), u = d.Uniform();
      double k = 0, term = std::exp(-mu), cdf = term;
      while (u > cdf && k < 1000) {
        k += 1;
        term *= mu / k;
        cdf += term;
      }
      y[t] = k;
    } else {
      y[t] = d.Uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
    }
  }
  std::vector<double> b(p), v(p);
  int iterations = 0;
  for (auto _ : state) {
    iterations = 50;
    if (fit(y.data(), x.data(), b.data(), p, n, &iterations, v.data()) != 0)
      state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["iterations"] = iterations;
}
void BM_LogisticRegression(benchmark::State& s) { RunGlm(s, LogisticRegression, false); }
void BM_PoissonRegression(benchmark::State& s) { RunGlm(s, PoissonRegression, true); }
void BM_ProbitRegression(benchmark::State& s) { RunGlm(s, ProbitRegression, false); }
BENCHMARK(BM_LogisticRegression)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoissonRegression)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbitRegression)->Arg(100000)->Unit(benchmark::kMillisecond);

// Three groups of n/3 rows each, listed in storage order, group means apart.
struct Grouped {
  int rows, p = 10, g = 3;
  std::vector<double> data;
  std::vector<int> sizes, index;
};

Grouped ThreeGroups(int n) {
  Grouped s;
  s.rows = n;
  s.data = Design(n, s.p, 6);
  for (int j = 0; j < s.p; ++j)
    for (int t = 0; t < n; ++t) s.data[t + static_cast<std::size_t>(j) * n] = s.data[t + static_cast<std::size_t>(j) * n] + (j == 0 ? 0.0 : (t % 3) * 0.5 * (j % 3));
  for (int t = 0; t < n; ++t) s.data[t] = (t % 3) + 0.1 * t / n;  // first column not constant
  s.sizes.assign(3, 0);
  for (int k = 0; k < 3; ++k)
    for (int t = k; t < n; t += 3) {
      s.index.push_back(t + 1);
      ++s.sizes[k];
    }
  return s;
}

void BM_FDA(benchmark::State& state) {
  const Grouped s = ThreeGroups(static_cast<int>(state.range(0)));
  std::vector<double> f((s.p + 1) * s.g);
  for (auto _ : state) {
    if (FDA(s.data.data(), s.rows, s.p, s.sizes.data(), s.g, s.index.data(), f.data()) != 0)
      state.SkipWithError("FDA failed");
    benchmark::DoNotOptimize(f.data());
  }
}
void BM_LDA(benchmark::State& state) {
  const Grouped s = ThreeGroups(static_cast<int>(state.range(0)));
  std::vector<double> cov(s.g * s.p * s.p), means(s.p * s.g), roots(s.g);
  for (auto _ : state) {
    if (LDA(s.data.data(), s.rows, s.p, s.sizes.data(), s.g, s.index.data(), cov.data(),
            means.data(), roots.data()) != 0)
      state.SkipWithError("LDA failed");
    benchmark::DoNotOptimize(cov.data());
  }
}
void BM_CDA(benchmark::State& state) {
  const Grouped s = ThreeGroups(static_cast<int>(state.range(0)));
  std::vector<double> f((s.p + 1) * s.p), c(s.p * s.g);
  for (auto _ : state) {
    if (CDA(s.data.data(), s.rows, s.p, s.sizes.data(), s.g, s.index.data(), f.data(), c.data()) != 0)
      state.SkipWithError("CDA failed");
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_FDA)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LDA)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CDA)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
