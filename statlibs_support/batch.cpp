// One-sample tests over many samples: the loop of direct calls, run in native
// code. Each sample is checked as the Python layer checks a single call (size
// range, NaN policy) before the export is called through its pointer.
#include "statlibs_support.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "kernel/scratch.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One sample: tests it, or records why not. `row` has room for n values when
// NaNs are to be omitted.
inline void TestSample(StatlibsOneSampleTest test, const double* x, int n, int minN, int maxN,
                       int nanPolicy, double* row, double& statistic, double& probability,
                       int& flag) {
  statistic = kNaN;
  probability = kNaN;
  const double* sample = x;
  int m = n;
  bool hasNaN = false;
  for (int j = 0; j < n; ++j) {
    if (std::isnan(x[j])) {
      hasNaN = true;
      break;
    }
  }
  if (hasNaN) {
    if (nanPolicy != STATLIBS_NAN_OMIT) {
      flag = STATLIBS_BATCH_HAS_NAN;
      return;
    }
    m = 0;
    for (int j = 0; j < n; ++j) {
      if (!std::isnan(x[j])) row[m++] = x[j];
    }
    sample = row;
  }
  if (m < minN || m > maxN) {
    flag = STATLIBS_BATCH_BAD_SIZE;
    return;
  }
  flag = STATLIBS_BATCH_TESTED;
  statistic = test(sample, m, &probability);
}

void FailAll(int count, double* statistics, double* probabilities, int* flags) {
  for (int i = 0; i < count; ++i) {
    statistics[i] = kNaN;
    probabilities[i] = kNaN;
    flags[i] = STATLIBS_BATCH_BAD_SIZE;
  }
}

}  // namespace

extern "C" {

int STATLIBS_CALL BatchOneSampleRows(StatlibsOneSampleTest test, const double* data, int count,
                                     int n, int stride, int minN, int maxN, int nanPolicy,
                                     double* statistics, double* probabilities, int* flags) {
  if (count <= 0) return STATLIBS_OK;
  const bool omit = nanPolicy == STATLIBS_NAN_OMIT;
  kernel::Scratch<double> row(omit ? n : 0);
  if (!row.ok()) {
    FailAll(count, statistics, probabilities, flags);
    return STATLIBS_NO_MEMORY;
  }
  for (int i = 0; i < count; ++i) {
    TestSample(test, data + static_cast<std::ptrdiff_t>(i) * stride, n, minN, maxN, nanPolicy,
               row.get(), statistics[i], probabilities[i], flags[i]);
  }
  return STATLIBS_OK;
}

int STATLIBS_CALL BatchOneSampleSlices(StatlibsOneSampleTest test, const double* const* starts,
                                       const int* lengths, int count, int minN, int maxN,
                                       int nanPolicy, double* statistics, double* probabilities,
                                       int* flags) {
  if (count <= 0) return STATLIBS_OK;
  int longest = 0;
  if (nanPolicy == STATLIBS_NAN_OMIT) {
    for (int i = 0; i < count; ++i) {
      if (lengths[i] > longest) longest = lengths[i];
    }
  }
  kernel::Scratch<double> row(longest);
  if (!row.ok()) {
    FailAll(count, statistics, probabilities, flags);
    return STATLIBS_NO_MEMORY;
  }
  for (int i = 0; i < count; ++i) {
    TestSample(test, starts[i], lengths[i], minN, maxN, nanPolicy, row.get(), statistics[i],
               probabilities[i], flags[i]);
  }
  return STATLIBS_OK;
}

}  // extern "C"
