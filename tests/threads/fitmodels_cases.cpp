// fitmodels' calls for the thread test (see thread_cases.h).
#include "fitmodels.h"
#include "thread_cases.h"

namespace {

using threadcases::Stream;

// Turns fitmodels exports into thread-test cases: each MakeCase overload wraps one function
// pointer in a callable that draws its data from a Stream, calls the function and flattens its
// outputs into one vector of doubles. Design and Outcomes feed the regression cases, MakeGroups
// the discriminant ones. A classifier needs a fitted model first, so its case calls FDA, LDA or
// CDA by name through a helper before the export under test. Buffers are local to a call; what
// concurrent calls share is constant. Draws come from the stream in sequence, so reordering them
// changes the inputs.
constexpr int kRows = 36, kVars = 3, kGroups = 3;

// A design with a column of ones and two regressors.
std::vector<double> Design(Stream& s, int n) {
  // Column-major, n x 3: entry (i, j) sits at i + j * n. Each row takes two draws, x1 before x2,
  // both mapped from [0, 1) to [-1, 1).
  std::vector<double> x(n * 3);
  for (int i = 0; i < n; ++i) {
    x[i] = 1.0;
    x[i + n] = s.Uniform() * 2.0 - 1.0;
    x[i + 2 * n] = s.Uniform() * 2.0 - 1.0;
  }
  return x;
}

// Responses of a GLM with linear predictor 0.3 + 0.8 x1 - 0.5 x2.
std::vector<double> Outcomes(Stream& s, const std::vector<double>& x, int n, bool counts) {
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) {
    // With both regressors in [-1, 1], eta stays between -1.0 and 1.6, so neither exp(eta) nor the
    // logistic probability becomes extreme.
    const double eta = 0.3 + 0.8 * x[i + n] - 0.5 * x[i + 2 * n];
    // A count is a uniform value on [0, 2 exp(eta)) rounded to the nearest integer, so its mean is
    // near exp(eta): eta = 0 and a draw of 0.6 give floor(1.2 + 0.5) = 1. The binary outcome is 1
    // with probability 1 / (1 + exp(-eta)).
    if (counts) y[i] = std::floor(std::exp(eta) * 2.0 * s.Uniform() + 0.5);
    else y[i] = s.Uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
  }
  return y;
}

// Three groups of 12 rows of three variables, shifted apart, rows listed in a
// scrambled order.
struct Groups {
  std::vector<double> data;
  // The sizes must add up to kRows, and indices lists the rows group by group in the same order as
  // sizes.
  std::vector<int> sizes{12, 12, 12}, indices;
};
Groups MakeGroups(Stream& s) {
  Groups g;
  g.data.resize(kRows * kVars);
  // Row i belongs to group i % 3, whose shift in variable j is group * (j + 1) * 0.7: group 2
  // moves by 1.4, 2.8 and 4.2. In the first variable neighbouring groups still overlap, since the
  // noise is one unit wide.
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kVars; ++j)
      g.data[i + j * kRows] = s.Uniform() + (i % kGroups) * (j + 1) * 0.7;
  // Row numbers are 1-based: group 0 gets 1, 4, ..., 34 and group 2 gets 3, 6, ..., 36.
  for (int k = 0; k < kGroups; ++k)
    for (int i = k; i < kRows; i += kGroups) g.indices.push_back(i + 1);
  return g;
}

// The fitted functions of each method for the groups of one stream.
std::vector<double> FisherFunctions(const Groups& g) {
  std::vector<double> functions((kVars + 1) * kGroups, -1.0);
  const int status = FDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups, g.indices.data(),
                         functions.data());
  // The status goes behind the 12 coefficients, so functions.data() still points at the
  // coefficients when the classifier case passes it on.
  functions.push_back(status);
  return functions;
}

// The sizes are 27, 9 and 3. The vectors are built with parentheses because braces around a size
// and -1.0 would make a two-element list.
struct LinearFit {
  std::vector<double> covariances = std::vector<double>(kGroups * kVars * kVars, -1.0),
                      means = std::vector<double>(kVars * kGroups, -1.0),
                      roots = std::vector<double>(kGroups, -1.0);
  int status = 1;
};
LinearFit LinearFunctions(const Groups& g) {
  LinearFit f;
  f.status = LDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups, g.indices.data(),
                 f.covariances.data(), f.means.data(), f.roots.data());
  return f;
}

struct CanonicalFit {
  std::vector<double> functions = std::vector<double>((kVars + 1) * kVars, -1.0),
                      centroids = std::vector<double>(kVars * kGroups, -1.0);
  int status = 1;
};
CanonicalFit CanonicalFunctions(const Groups& g) {
  CanonicalFit f;
  f.status = CDA(g.data.data(), kRows, kVars, g.sizes.data(), kGroups, g.indices.data(),
                 f.functions.data(), f.centroids.data());
  return f;
}

// Lies between the centres of groups 0 and 1, nearer to group 0, whose centre is about (0.5, 0.5,
// 0.5) against (1.2, 1.9, 2.6).
constexpr double kPoint[kVars] = {0.5, 1.0, 1.5};

}  // namespace

namespace threadcases {

Case MakeCase(Export<role::LeastSquares> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const int n = 40;
            const std::vector<double> x = Design(s, n), y = s.Sample(n);
            std::vector<double> b(3), inverse(9), h(n), root(3);
            const int status =
                fit(y.data(), x.data(), b.data(), 3, n, inverse.data(), h.data(), root.data());
            std::vector<double> out{static_cast<double>(status)};
            // Gives 1 + 3 + 9 + 40 + 3 = 56 doubles, the status first.
            for (const auto* v : {&b, &inverse, &h, &root}) out.insert(out.end(), v->begin(), v->end());
            return out;
          }};
}

Case MakeCase(Export<role::DurbinWatsonMoments> e) {
  return {e.name, [moments = e.fn](Stream& s) {
            const int T = 40;
            const std::vector<double> x = Design(s, T);
            double mean = -1.0, variance = -1.0;
            const int status = moments(x.data(), 3, T, &mean, &variance);
            return std::vector<double>{static_cast<double>(status), mean, variance};
          }};
}

// Poisson regression on counts, the binary models on 0/1 outcomes.
Case MakeCase(Export<role::GeneralizedLinearModel> e) {
  // Decided by function address once, when the case is made, because the role alone does not tell
  // the Poisson model from the binary ones.
  const bool counts = e.fn == &PoissonRegression;
  return {e.name, [fit = e.fn, counts](Stream& s) {
            const int n = 60;
            const std::vector<double> x = Design(s, n), y = Outcomes(s, x, n, counts);
            // Slots 0-2 and 3-5 are the two output arrays handed to the fit; slots 6 and 7 are
            // filled after the call with the status and the iteration variable, which went in as
            // 50.
            std::vector<double> out(8, -1.0);
            int iterations = 50;
            const int status = fit(y.data(), x.data(), out.data(), 3, n, &iterations, out.data() + 3);
            out[6] = status;
            out[7] = iterations;
            return out;
          }};
}

Case MakeCase(Export<role::FisherDiscriminant> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const Groups g = MakeGroups(s);
            std::vector<double> functions((kVars + 1) * kGroups, -1.0);
            const int status = fit(g.data.data(), kRows, kVars, g.sizes.data(), kGroups,
                                   g.indices.data(), functions.data());
            functions.push_back(status);
            return functions;
          }};
}

Case MakeCase(Export<role::LinearDiscriminant> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const Groups g = MakeGroups(s);
            LinearFit f;
            f.status = fit(g.data.data(), kRows, kVars, g.sizes.data(), kGroups, g.indices.data(),
                           f.covariances.data(), f.means.data(), f.roots.data());
            std::vector<double> out = f.covariances;
            out.insert(out.end(), f.means.begin(), f.means.end());
            out.insert(out.end(), f.roots.begin(), f.roots.end());
            out.push_back(f.status);
            return out;
          }};
}

Case MakeCase(Export<role::CanonicalDiscriminant> e) {
  return {e.name, [fit = e.fn](Stream& s) {
            const Groups g = MakeGroups(s);
            CanonicalFit f;
            f.status = fit(g.data.data(), kRows, kVars, g.sizes.data(), kGroups, g.indices.data(),
                           f.functions.data(), f.centroids.data());
            std::vector<double> out = f.functions;
            out.insert(out.end(), f.centroids.begin(), f.centroids.end());
            out.push_back(f.status);
            return out;
          }};
}

// The classifiers take the functions fitted to the groups of their stream.
Case MakeCase(Export<role::FisherClassifier> e) {
  return {e.name, [classify = e.fn](Stream& s) {
            std::vector<double> functions = FisherFunctions(MakeGroups(s));
            int group = -1;
            double posterior = -1.0;
            const int status = classify(kPoint, functions.data(), kVars, kGroups, &group, &posterior);
            // The casts are required: a non-constant int in a braced list of doubles is a
            // narrowing conversion and does not compile.
            functions.insert(functions.end(), {static_cast<double>(status),
                                               static_cast<double>(group), posterior});
            return functions;
          }};
}

Case MakeCase(Export<role::LinearClassifier> e) {
  return {e.name, [classify = e.fn](Stream& s) {
            const LinearFit f = LinearFunctions(MakeGroups(s));
            int group = -1;
            double posterior = -1.0;
            const int status = classify(kPoint, f.covariances.data(), f.means.data(), f.roots.data(),
                                        kVars, kGroups, &group, &posterior);
            std::vector<double> out = f.covariances;
            out.insert(out.end(), f.means.begin(), f.means.end());
            out.insert(out.end(), f.roots.begin(), f.roots.end());
            // Both statuses are kept, so a difference in the LDA fit shows separately from one in
            // the classifier.
            out.insert(out.end(), {static_cast<double>(f.status), static_cast<double>(status),
                                   static_cast<double>(group), posterior});
            return out;
          }};
}

Case MakeCase(Export<role::CanonicalClassifier> e) {
  return {e.name, [classify = e.fn](Stream& s) {
            const CanonicalFit f = CanonicalFunctions(MakeGroups(s));
            int group = -1;
            // The centroids come before the functions here, the reverse of the order CDA takes.
            // Both are plain double pointers, so the compiler would not notice a swap.
            const int status =
                classify(kPoint, f.centroids.data(), f.functions.data(), kVars, kGroups, &group);
            std::vector<double> out = f.functions;
            out.insert(out.end(), f.centroids.begin(), f.centroids.end());
            out.insert(out.end(), {static_cast<double>(f.status), static_cast<double>(status),
                                   static_cast<double>(group)});
            return out;
          }};
}

}  // namespace threadcases
