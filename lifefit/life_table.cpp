// Product-limit survival (Kaplan-Meier, Greenwood errors) and the saturating
// cumulative hazard over the distinct times of a sorted censored sample.
//
// The table of distinct times holds, for each tau_j, the number at risk
// r_j = #{t_i >= tau_j} and the events d_j = #{t_i = tau_j, status 1}. Both
// are integers, so they are counted exactly however they are counted: in one
// pass when the times are non-decreasing (the groups of equal adjacent times
// are the distinct times, r_j is n minus the index of the group's first
// member), and otherwise by binary search in sorted copies of the times and
// of the event times, which gives the same counts as scanning the whole
// sample for every tau_j. A NaN time is a distinct time of its own, at risk
// nowhere and with no events (every comparison with it is false).
#include <algorithm>
#include <cmath>

#include "kernel/distributions.h"
#include "kernel/scratch.h"
#include "lifefit.h"

namespace lifefit {
namespace {

// Distinct times into eventTimes; returns their count m.
int DistinctTimes(const double* times, int n, double* eventTimes) {
  int m = 0;
  eventTimes[m++] = times[0];
  for (int i = 1; i < n; ++i) {
    if (times[i] != times[i - 1]) eventTimes[m++] = times[i];
  }
  return m;
}

bool NonDecreasing(const double* times, int n) {
  for (int i = 1; i < n; ++i) {
    if (!(times[i] >= times[i - 1])) return false;
  }
  return n < 1 || !std::isnan(times[0]);
}

// r and d (m each) of the distinct times. Returns false when the sorted
// copies needed for unsorted input cannot be allocated.
bool CountRiskSets(const double* times, const double* status, int n, const double* tau, int m,
                   double* r, double* d) {
  if (NonDecreasing(times, n)) {
    int j = -1;
    for (int i = 0; i < n; ++i) {
      if (i == 0 || times[i] != times[i - 1]) {
        ++j;
        r[j] = static_cast<double>(n - i);
        d[j] = 0.0;
      }
      if (status[i] == 1.0) d[j] += 1.0;
    }
    return true;
  }
  kernel::Scratch<double> all(n);
  kernel::Scratch<double> events(n);
  if (!all.ok() || !events.ok()) return false;
  int na = 0, ne = 0;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(times[i])) continue;
    all[na++] = times[i];
    if (status[i] == 1.0) events[ne++] = times[i];
  }
  std::sort(all.get(), all.get() + na);
  std::sort(events.get(), events.get() + ne);
  for (int j = 0; j < m; ++j) {
    if (std::isnan(tau[j])) {
      r[j] = 0.0;
      d[j] = 0.0;
      continue;
    }
    r[j] = static_cast<double>(all.get() + na - std::lower_bound(all.get(), all.get() + na, tau[j]));
    d[j] = static_cast<double>(std::upper_bound(events.get(), events.get() + ne, tau[j]) -
                               std::lower_bound(events.get(), events.get() + ne, tau[j]));
  }
  return true;
}

void ClipLimits(const double* estimate, const double* stdError, int m, double z, double* lower,
                double* upper) {
  for (int j = 0; j < m; ++j) {
    // Both ends of both limits: a level outside (0, 1) makes z negative and
    // turns the limits round (a NaN lower limit becomes 0, a NaN upper stays).
    const double lo = estimate[j] - z * stdError[j];
    lower[j] = lo >= 0.0 ? (lo <= 1.0 ? lo : 1.0) : 0.0;
    const double hi = estimate[j] + z * stdError[j];
    upper[j] = hi > 1.0 ? 1.0 : (hi < 0.0 ? 0.0 : hi);
  }
}

// Shared table: m written, r and d filled, the product-limit estimate in km.
// Returns false (and writes *m = 0) when scratch cannot be obtained.
template <class Finish>
void LifeTable(const double* times, const double* status, int n, double* eventTimes, int* mOut,
               bool keepProductLimitInScratch, double* productLimit, Finish finish) {
  if (n < 1) {
    *mOut = 0;
    return;
  }
  int m = n;
  for (int i = 1; i < n; ++i) {
    if (times[i] == times[i - 1]) --m;
  }
  kernel::Scratch<double> r(m);
  kernel::Scratch<double> d(m);
  kernel::Scratch<double> km(keepProductLimitInScratch ? m : 0);
  if (!r.ok() || !d.ok() || !km.ok()) {
    *mOut = 0;
    return;
  }
  // Count into scratch first: a failure there must leave eventTimes alone.
  // The distinct times go to eventTimes, read back by the counting.
  kernel::Scratch<double> tau(NonDecreasing(times, n) ? 0 : m);
  if (!tau.ok()) {
    *mOut = 0;
    return;
  }
  double* tauStore = NonDecreasing(times, n) ? nullptr : tau.get();
  if (tauStore != nullptr) {
    DistinctTimes(times, n, tauStore);
    if (!CountRiskSets(times, status, n, tauStore, m, r.get(), d.get())) {
      *mOut = 0;
      return;
    }
  } else {
    CountRiskSets(times, status, n, nullptr, m, r.get(), d.get());
  }
  *mOut = m;
  DistinctTimes(times, n, eventTimes);
  double* S = keepProductLimitInScratch ? km.get() : productLimit;
  S[0] = 1.0 - d[0] / r[0];
  for (int j = 1; j < m; ++j) S[j] = S[j - 1] * (1.0 - d[j] / r[j]);
  finish(m, r.get(), d.get(), S);
}

}  // namespace
}  // namespace lifefit

extern "C" {

STATLIBS_API void STATLIBS_CALL Survive(const double* times, const double* status, int n,
                                        double* survival, double* eventTimes, int* m,
                                        double level, double* stdError, double* lower,
                                        double* upper) {
  lifefit::LifeTable(times, status, n, eventTimes, m, false, survival,
                     [&](int count, const double* r, const double* d, const double* S) {
                       double G = 0.0;
                       for (int j = 0; j < count; ++j) {
                         if (r[j] != d[j]) {
                           G = G + d[j] / r[j] / (r[j] - d[j]);
                           stdError[j] = std::sqrt(G) * S[j];
                         } else {
                           stdError[j] = std::sqrt((1.0 - S[j]) / r[j]) * S[j];
                         }
                       }
                       const double z = kernel::NormalQuantile((level + 1.0) * 0.5);
                       lifefit::ClipLimits(S, stdError, count, z, lower, upper);
                     });
}

STATLIBS_API void STATLIBS_CALL Hazard(const double* times, const double* status, int n,
                                       double* hazard, double* eventTimes, int* m, double level,
                                       double* stdError, double* lower, double* upper) {
  lifefit::LifeTable(times, status, n, eventTimes, m, true, nullptr,
                     [&](int count, const double* r, const double* d, const double* S) {
                       hazard[0] = d[0] / r[0];
                       for (int j = 1; j < count; ++j) {
                         double h = hazard[j - 1] + d[j] / r[j];
                         if (h > 1.0) h = 1.0;
                         hazard[j] = h;
                       }
                       double G = 0.0;
                       for (int j = 0; j < count; ++j) {
                         if (r[j] != d[j]) {
                           G = G + d[j] / r[j] / (r[j] - d[j]);
                           stdError[j] = std::sqrt(G);
                         } else {
                           stdError[j] = std::sqrt((1.0 - S[j]) / r[j]);
                         }
                       }
                       const double z = kernel::NormalQuantile((level + 1.0) * 0.5);
                       lifefit::ClipLimits(hazard, stdError, count, z, lower, upper);
                     });
}

}  // extern "C"
