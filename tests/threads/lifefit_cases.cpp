// lifefit's calls for the thread test (see thread_cases.h).
#include <algorithm>

#include "lifefit.h"
#include "thread_cases.h"

namespace {

using threadcases::Stream;

// Builds lifefit's thread-test cases from small censored samples: Censored draws times and event
// marks from the call's Stream, Grid gives fixed evaluation points, and each MakeCase overload
// passes them to one function pointer and returns the outputs as doubles. Results written through
// pointers mostly land directly in the returned vector, with scalars in the slots behind the
// arrays. TwoParameter serves two roles whose functions accept the same arguments.
struct Sample {
  std::vector<double> times, status;
};

// n positive times (sorted when asked) with about one in four censored.
Sample Censored(Stream& s, int n, bool sorted) {
  Sample c;
  for (int i = 0; i < n; ++i) {
    // Whole numbers from 1 to 40, crowded towards the low end by the product of two draws, so ties
    // occur: 0.5 and 0.5 give floor(1 + 10) = 11.
    c.times.push_back(std::floor(1.0 + 40.0 * s.Uniform() * s.Uniform()));
    c.status.push_back(s.Uniform() < 0.75 ? 1.0 : 0.0);
  }
  // Moves the times alone. The marks were drawn independently of them, so each position keeps the
  // same odds of being censored.
  if (sorted) std::sort(c.times.begin(), c.times.end());
  return c;
}

std::vector<double> Grid() {
  std::vector<double> x;
  // The points are 1, 4, 7, ..., 34.
  for (int i = 0; i < 12; ++i) x.push_back(1.0 + 3.0 * i);
  return x;
}

}  // namespace

namespace threadcases {

Case MakeCase(Export<role::ProductLimit> e) {
  return {e.name, [curve = e.fn](Stream& s) {
            const int n = 30;
            const Sample c = Censored(s, n, true);
            std::vector<double> estimate(n), times(n), se(n), lower(n), upper(n);
            int m = -1;
            curve(c.times.data(), c.status.data(), n, estimate.data(), times.data(), &m, 0.95,
                  se.data(), lower.data(), upper.data());
            std::vector<double> out{static_cast<double>(m)};
            // Takes the m leading entries of each array, 1 + 5m doubles in total. If m stayed at
            // -1, the bound of 0 keeps the end of the range from falling before its start. The
            // arrays hold n entries, so m may not exceed n.
            for (const auto* v : {&estimate, &times, &se, &lower, &upper})
              out.insert(out.end(), v->begin(), v->begin() + std::max(m, 0));
            return out;
          }};
}

Case MakeCase(Export<role::OneParameterFit> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const Sample c = Censored(s, 25, false);
            const std::vector<double> x = Grid();
            std::vector<double> out(x.size() + 2);
            fit(c.times.data(), c.status.data(), 25, out.data(), x.data(),
                static_cast<int>(x.size()), &out[x.size()], &out[x.size() + 1]);
            return out;
          }};
}

namespace {
// A template, so that it accepts whatever pointer type a role has. The curve fills slots 0-11 and
// the three scalars 12-14.
template <class Fit>
Call TwoParameter(Fit fit) {
  return [fit](Stream& s) {
    const Sample c = Censored(s, 25, false);
    const std::vector<double> x = Grid();
    std::vector<double> out(x.size() + 3);
    fit(c.times.data(), c.status.data(), 25, out.data(), x.data(), static_cast<int>(x.size()),
        &out[x.size()], &out[x.size() + 1], &out[x.size() + 2]);
    return out;
  };
}
}  // namespace

Case MakeCase(Export<role::TwoParameterFit> e) { return {e.name, TwoParameter(e.fn)}; }
Case MakeCase(Export<role::SearchedFit> e) { return {e.name, TwoParameter(e.fn)}; }

Case MakeCase(Export<role::GoodnessOfFit> e) {
  return {e.name, [test = e.fn](Stream& s) {
            // Counts start at 1, so neither array contains a zero.
            const std::vector<double> o = s.Counts(10, 30), x = s.Counts(10, 30);
            return std::vector<double>{test(o.data(), x.data(), 10)};
          }};
}

Case MakeCase(Export<role::TwoSampleTest> e) {
  return {e.name, [test = e.fn](Stream& s) {
            const Sample a = Censored(s, 20, false), b = Censored(s, 17, false);
            double p = -1.0;
            const double u = test(a.times.data(), a.status.data(), 20, b.times.data(),
                                  b.status.data(), 17, &p);
            return std::vector<double>{u, p};
          }};
}

Case MakeCase(Export<role::ProportionalHazards> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const int n = 30, p = 2;
            const Sample c = Censored(s, n, false);
            std::vector<double> z(n * p);
            for (double& v : z) v = s.Uniform() * 2.0 - 1.0;
            // For p = 2: two arrays of two in slots 0-3, then the status in 4 and the iterations
            // in 5.
            std::vector<double> out(2 * p + 2, -1.0);
            int iterations = -1;
            const int status = fit(c.times.data(), c.status.data(), z.data(), out.data(),
                                   out.data() + p, n, p, &iterations);
            out[2 * p] = status;
            out[2 * p + 1] = iterations;
            return out;
          }};
}

}  // namespace threadcases
