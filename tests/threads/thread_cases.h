// Calls for the thread test: each builds its inputs from a stream that
// depends on (thread, call), calls one export (after any exports that make
// its inputs) and returns every output as doubles. The test takes one call
// per export of the registry, made by the MakeCase overload for the export's
// role; fitmodels and lifefit define theirs in tests/threads/<library>_cases.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "export_registry.h"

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

namespace role = exportregistry::role;
template <class Role>
using Export = exportregistry::Export<Role>;

// Cases of the roles of fitmodels (fitmodels_cases.cpp).
Case MakeCase(Export<role::LeastSquares> e);
Case MakeCase(Export<role::DurbinWatsonMoments> e);
Case MakeCase(Export<role::GeneralizedLinearModel> e);
Case MakeCase(Export<role::FisherDiscriminant> e);
Case MakeCase(Export<role::LinearDiscriminant> e);
Case MakeCase(Export<role::CanonicalDiscriminant> e);
Case MakeCase(Export<role::FisherClassifier> e);
Case MakeCase(Export<role::LinearClassifier> e);
Case MakeCase(Export<role::CanonicalClassifier> e);

// Cases of the roles of lifefit (lifefit_cases.cpp).
Case MakeCase(Export<role::ProductLimit> e);
Case MakeCase(Export<role::GoodnessOfFit> e);
Case MakeCase(Export<role::OneParameterFit> e);
Case MakeCase(Export<role::TwoParameterFit> e);
Case MakeCase(Export<role::SearchedFit> e);
Case MakeCase(Export<role::TwoSampleTest> e);
Case MakeCase(Export<role::ProportionalHazards> e);

// The batch loops of the host-support library, which is not one of the six
// and so not in the registry (statlibs_support_cases.cpp).
std::vector<Case> SupportCases();

}  // namespace threadcases
