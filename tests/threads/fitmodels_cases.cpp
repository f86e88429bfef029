// fitmodels' calls for the thread test (see thread_cases.h).
#include "fitmodels.h"
#include "thread_cases.h"

namespace {

using threadcases::Case;
using threadcases::Stream;

// Builds small regression and grouped-data problems from a Stream, runs the fitmodels exports on
// them and flattens the outputs, statuses included, into one vector of doubles per case. Design
// and Outcomes feed the regressions, while MakeGroups feeds the discriminant cases, where what the
// first call fits is handed to the matching classifying call. The arrays a case works on are
// locals of its lambda, so concurrent calls do not meet in them. The Registrar at the end adds the
// cases to the shared list during static initialization.
constexpr int kRows = 36, kVars = 3, kGroups = 3;

// A design with a column of ones and two regressors.
std::vector<double> Design(Stream& s, int n) {
  // Column-major: column c starts at c * n, so with n = 40 row 5 of the second regressor is x[85].
  std::vector<double> x(n * 3);
  for (int i = 0; i < n; ++i) {
    x[i] = 1.0;
    // Both regressors lie in [-1, 1). They are drawn row by row, so swapping these two lines would
    // change the data of every case that uses Design.
    x[i + n] = s.Uniform() * 2.0 - 1.0;
    x[i + 2 * n] = s.Uniform() * 2.0 - 1.0;
  }
  return x;
}

// Responses of a GLM with linear predictor 0.3 + 0.8 x1 - 0.5 x2.
std::vector<double> Outcomes(Stream& s, const std::vector<double>& x, int n, bool counts) {
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) {
    // With both regressors in [-1, 1) eta stays between about -1.0 and 1.6, which keeps the
    // exponentials below moderate.
    const double eta = 0.3 + 0.8 * x[i + n] - 0.5 * x[i + 2 * n];
    // Counts are a scaled uniform draw rounded to the nearest integer, not a true Poisson draw:
    // eta = 0 and a draw of 0.7 give floor(1.9) = 1, and the largest possible count is 10. The
    // other branch yields 1 with logistic probability, 0.5 at eta = 0.
    if (counts) y[i] = std::floor(std::exp(eta) * 2.0 * s.Uniform() + 0.5);
    else y[i] = s.Uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
  }
  return y;
}

using Glm = int(STATLIBS_CALL*)(const double*, const double*, double*, int, int, int*, double*);
// The lambda captures by value because it runs long after these parameters have gone out of scope.
Case Regression(const char* name, Glm fit, bool counts) {
  return {name, [=](Stream& s) {
            const int n = 60;
            // Declarators are initialized left to right, so x is complete, and its draws taken,
            // before Outcomes uses both.
            const std::vector<double> x = Design(s, n), y = Outcomes(s, x, n, counts);
            // Slots 0-2 and 3-5 receive the two output arrays of fit, slot 6 the status and slot 7
            // the iterations. The -1 fill gives a slot that fit leaves alone a defined value to
            // compare.
            std::vector<double> out(8, -1.0);
            // Goes in by pointer as 50 and is read back after the call, so it must be set afresh
            // for each fit.
            int iterations = 50;
            const int status = fit(y.data(), x.data(), out.data(), 3, n, &iterations, out.data() + 3);
            out[6] = status;
            out[7] = iterations;
            return out;
          }};
}

// Three groups of 12 rows of three variables, shifted apart, rows listed in a
// scrambled order.
struct Groups {
  std::vector<double> data;
  // The sizes add up to kRows. The indices are 1-based row numbers listed group by group, in the
  // same order as the sizes.
  std::vector<int> sizes{12, 12, 12}, indices;
};
Groups MakeGroups(Stream& s) {
  Groups g;
  g.data.resize(kRows * kVars);
  // Row i belongs to group i % 3, so neighbouring rows are in different groups. The shift grows
  // with group and variable: group 2 gets 2 * 3 * 0.7 = 4.2 on its last variable, against noise
  // below 1.
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kVars; ++j)
      g.data[i + j * kRows] = s.Uniform() + (i % kGroups) * (j + 1) * 0.7;
  // Produces 1, 4, ..., 34, then 2, 5, ..., 35, then 3, 6, ..., 36, so each run of 12 matches one
  // entry of sizes.
  for (int k = 0; k < kGroups; ++k)
    for (int i = k; i < kRows; i += kGroups) g.indices.push_back(i + 1);
  return g;
}

// Nothing reads this object; its constructor does the work.
const threadcases::Registrar kFitmodels({
    {"LinearRegression", [](Stream& s) {
       const int n = 40;
       const std::vector<double> x = Design(s, n), y = s.Sample(n);
       std::vector<double> b(3), inverse(9), h(n), root(3);
       const int status = LinearRegression(y.data(), x.data(), b.data(), 3, n, inverse.data(),
                                           h.data(), root.data());
       // The status comes first, followed by 3 + 9 + 40 + 3 values, 56 doubles in all.
       std::vector<double> out{static_cast<double>(status)};
       for (const auto* v : {&b, &inverse, &h, &root}) out.insert(out.end(), v->begin(), v->end());
       return out;
     }},
    {"DurbinWatsonBetaPars", [](Stream& s) {
       const int T = 40;
       const std::vector<double> x = Design(s, T);
       double mean = -1.0, variance = -1.0;
       const int status = DurbinWatsonBetaPars(x.data(), 3, T, &mean, &variance);
       return std::vector<double>{static_cast<double>(status), mean, variance};
     }},
    Regression("PoissonRegression", PoissonRegression, true),
    Regression("LogisticRegression", LogisticRegression, false),
    Regression("ProbitRegression", ProbitRegression, false),
    {"FDA, FDAClass", [](Stream& s) {
       const Groups g = MakeGroups(s);
       // Four values for each of three groups. CDA below sizes its array as (kVars + 1) * kVars,
       // which is also 12 only because kVars equals kGroups.
       std::vector<double> functions((kVars + 1) * kGroups, -1.0);
       const int status = FDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups,
                              g.indices.data(), functions.data());
       int group = -1;
       double posterior = -1.0;
       const double x[kVars] = {0.5, 1.0, 1.5};
       const int classified = FDAClass(x, functions.data(), kVars, kGroups, &group, &posterior);
       // FDAClass has already read the functions, so the array can now grow into the result: 12 +
       // 4 = 16 doubles.
       functions.insert(functions.end(), {static_cast<double>(status), static_cast<double>(classified),
                                          static_cast<double>(group), posterior});
       return functions;
     }},
    {"LDA, LDAClass", [](Stream& s) {
       const Groups g = MakeGroups(s);
       std::vector<double> cov(kGroups * kVars * kVars, -1.0), means(kVars * kGroups, -1.0),
           roots(kGroups, -1.0);
       const int status = LDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups,
                              g.indices.data(), cov.data(), means.data(), roots.data());
       int group = -1;
       double posterior = -1.0;
       const double x[kVars] = {0.5, 1.0, 1.5};
       const int classified =
           LDAClass(x, cov.data(), means.data(), roots.data(), kVars, kGroups, &group, &posterior);
       // Appending may reallocate cov, so it has to wait until LDAClass is done with the pointer.
       cov.insert(cov.end(), means.begin(), means.end());
       cov.insert(cov.end(), roots.begin(), roots.end());
       cov.insert(cov.end(), {static_cast<double>(status), static_cast<double>(classified),
                              static_cast<double>(group), posterior});
       return cov;
     }},
    {"CDA, CDAClass", [](Stream& s) {
       const Groups g = MakeGroups(s);
       std::vector<double> functions((kVars + 1) * kVars, -1.0), centroids(kVars * kGroups, -1.0);
       const int status = CDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups,
                              g.indices.data(), functions.data(), centroids.data());
       int group = -1;
       const double x[kVars] = {0.5, 1.0, 1.5};
       // CDAClass takes the centroids before the functions, the reverse of CDA. Both are plain
       // double pointers, so the compiler would not notice a swap.
       const int classified =
           CDAClass(x, centroids.data(), functions.data(), kVars, kGroups, &group);
       functions.insert(functions.end(), centroids.begin(), centroids.end());
       functions.insert(functions.end(), {static_cast<double>(status), static_cast<double>(classified),
                                          static_cast<double>(group)});
       return functions;
     }},
});

}  // namespace
