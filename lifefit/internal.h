// Internal routines of lifefit shared between its source files and its tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/radix_sort.h"

namespace lifefit {

// The frame shared by every lifetime fit: for each grid point the width w_i,
// f_i = density(x_i) stored in freq_i, ln f_i added to the criterion, then
// freq_i = (n w_i) f_i; the criterion closes as 4/(n-2) + (-2)L + 2 for one
// parameter and 12/(n-3) + (-2)L + 4 for two. With a single grid point there
// is no width (NaN).
template <class Density>
void FitFrame(int n, double* freq, const double* x, int m, int parameters, double* criterion,
              Density density) {
  double L = 0.0;
  const double dn = static_cast<double>(n);
  for (int i = 0; i < m; ++i) {
    double w;
    if (m < 2) {
      w = std::numeric_limits<double>::quiet_NaN();
    } else if (i == 0) {
      w = x[1] - x[0];
    } else if (i == m - 1) {
      w = x[m - 1] - x[m - 2];
    } else {
      w = (x[i + 1] - x[i - 1]) * 0.5;
    }
    const double f = density(x[i]);
    freq[i] = f;
    L += kernel::Log(freq[i]);
    freq[i] = (dn * w) * freq[i];
  }
  if (parameters == 1) {
    *criterion = 4.0 / (dn - 2.0) + (-2.0) * L + 2.0;
  } else {
    *criterion = 12.0 / (dn - 3.0) + (-2.0) * L + 4.0;
  }
}

inline double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

// Growth gamma of the Gompertz fit (with the widened bracket where the
// equation does not change sign on [-1, 0]); NaN when every observation of
// nonzero status has the largest time (no finite maximum).
double GompertzGrowth(const double* times, const double* status, int n);

// First largest of n values (a later value replaces it only when strictly
// greater).
double VectorMax(const double* v, int n);

// Censored gamma log-likelihood with scale theta and shape k, d = sum status.
double GammaLogLikelihood(const double* times, const double* status, int n, double theta,
                          double k, double d);

// Gamma grid search of four passes: theta and k, both NaN when no first-pass
// point has a log-likelihood above -inf. Returns false when scratch cannot be
// obtained.
// cacheEntries bounds the table of t/theta and ln(t/theta) kept per pass
// (the estimates do not depend on it).
bool GammaSearch(const double* times, const double* status, int n, double* theta, double* k,
                 long long cacheEntries = 1LL << 19);

enum class LocationScaleModel { kLognormal, kLoglogistic };

// Grid search of (mu, sigma) of ln t, followed by Newton-Raphson when newton
// is true; both NaN when no grid point beats the first. Returns false when
// scratch cannot be obtained.
bool LocationScaleSearch(LocationScaleModel model, const double* times, const double* status,
                         int n, double* mu, double* sigma, bool newton);

// Selection sort by the exact rule of the exponential-score test (smallest of
// positions i..N-1, lowest position among equals, exchanged with position i);
// index, when track is 1, records where each value came from. O(N^2).
void SortWithIndex(double* values, int N, int* index, int track);

// The same final arrangement of values and index as SortWithIndex with
// tracking, in O(N log N), NaN values included; order, where, buffer, copy
// and spare are scratch of N entries each, counts of kRadixCountWords.
struct KeyedValue {
  double value;
  int element;
};
void SortWithIndexFast(double* values, int N, int* index, KeyedValue* order, int* where,
                       int* buffer, double* copy, KeyedValue* spare, std::uint32_t* counts);

// Stable sort of n entries by value (no NaN; -0 and +0 equal), in place: the
// kernel's radix sort (kernel/radix_sort.h) on the order-preserving image of
// the value. spare holds n entries, counts kRadixCountWords.
constexpr std::size_t kRadixCountWords = kernel::RadixDigits<11>::kCountWords;
void RadixSortByValue(KeyedValue* a, KeyedValue* spare, long long n, std::uint32_t* counts);

// CoxHazard with the cap on Newton passes as a parameter (the export uses
// 1000): status -3 once maxPasses steps were applied without convergence.
// blockBytes bounds the blocks of the time-ordered copy (whole columns of n
// doubles, two at least per block; the results do not depend on it). The
// weights exp(beta'x) are formed by blocks of kCoxWeightBlock subjects.
constexpr long long kCoxBlockBytes = 32000000;
constexpr int kCoxWeightBlock = 4096;
int CoxRegression(const double* times, const double* status, const double* covariates,
                  double* beta, double* information, int n, int p, int* iterations,
                  int maxPasses, long long blockBytes = kCoxBlockBytes);

}  // namespace lifefit
