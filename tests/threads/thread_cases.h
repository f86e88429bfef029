// Calls for the thread test: each builds its inputs from a stream that
// depends on (thread, call), calls one or more exports and returns every
// output as doubles. Libraries outside threads_test.cpp add theirs from
// tests/threads/<library>_cases.cpp through a Registrar.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace threadcases {

// Inputs for one thread: a deterministic stream that differs between threads,
// so that a call reading another thread's data would show in its result.
class Stream {
 public:
  explicit Stream(int thread, int call) : state_(0x9e3779b97f4a7c15ULL * (thread + 1) + call) {}
  double Uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
  }
  std::vector<double> Sample(int n) {
    std::vector<double> x(n);
    for (double& v : x) v = std::log(Uniform() + 1e-3) + 3.0 * Uniform();
    return x;
  }
  std::vector<double> Counts(int n, int top) {
    std::vector<double> x(n);
    for (double& v : x) v = std::floor(Uniform() * top) + 1.0;
    return x;
  }
  std::vector<double> Proportions(int n) {
    std::vector<double> p = Counts(n, 20);
    double total = 0.0;
    for (double v : p) total += v;
    for (double& v : p) v /= total;
    return p;
  }

 private:
  std::uint64_t state_;
};

// One call: builds its inputs from (thread, call index), calls the export and
// returns every output, statuses included, as doubles.
using Call = std::function<std::vector<double>(Stream&)>;
struct Case {
  const char* name;
  Call call;
};

inline std::vector<Case>& Registered() {
  static std::vector<Case> cases;
  return cases;
}

struct Registrar {
  explicit Registrar(std::vector<Case> cases) {
    for (Case& c : cases) Registered().push_back(std::move(c));
  }
};

}  // namespace threadcases
