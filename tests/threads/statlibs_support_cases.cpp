// statlibs_support's batch loops for the thread test (see thread_cases.h):
// one-sample tests of bellshape over rows and slices, NaNs omitted through
// each call's own scratch row.
#include <cmath>

#include "bellshape.h"
#include "statlibs_support.h"
#include "thread_cases.h"

namespace threadcases {
namespace {

// Runs the two batch loops as thread-test cases, each on arrays local to the call, and flattens
// the results. Outputs puts the status first, then count statistics, count p-values and count
// flags, with the flags converted from int, so a batch of 8 gives 25 doubles.
std::vector<double> Outputs(int status, const std::vector<double>& s, const std::vector<double>& p,
                            const std::vector<int>& flags) {
  std::vector<double> out{static_cast<double>(status)};
  out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), p.begin(), p.end());
  for (int f : flags) out.push_back(f);
  return out;
}

}  // namespace

std::vector<Case> SupportCases() {
  return {
    {"BatchOneSampleRows", [](Stream& s) {
       const int count = 8, n = 20;
       std::vector<double> x = s.Sample(count * n);
       // Element 5 of row 3, index 65, is the only NaN, so that row keeps 19 values while the
       // other rows keep 20.
       x[3 * n + 5] = std::nan("");
       std::vector<double> st(count), p(count);
       std::vector<int> flags(count);
       const int status = BatchOneSampleRows(ShapiroWilkTest, x.data(), count, n, n, 3, 50,
                                             STATLIBS_NAN_OMIT, st.data(), p.data(), flags.data());
       return Outputs(status, st, p, flags);
     }},
    {"BatchOneSampleSlices", [](Stream& s) {
       const int count = 6;
       const std::vector<double> x = s.Sample(120);
       const double* starts[count];
       int lengths[count];
       for (int i = 0; i < count; ++i) {
         // Lengths run 2, 9, 16, 23, 30, 37. From slice 2 on, each slice reaches into the next
         // (slice 2 covers 30 to 45, slice 3 starts at 45), which is harmless to the input because
         // x is const.
         starts[i] = x.data() + 15 * i;  // the last slice ends at 112
         lengths[i] = 2 + 7 * i;
       }
       std::vector<double> st(count), p(count);
       std::vector<int> flags(count);
       const int status = BatchOneSampleSlices(AndersonDarlingTest, starts, lengths, count, 2,
                                               1 << 30, STATLIBS_NAN_PROPAGATE, st.data(), p.data(),
                                               flags.data());
       return Outputs(status, st, p, flags);
     }},
  };
}

}  // namespace threadcases
