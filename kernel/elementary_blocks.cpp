// The block forms of exp and log (elementary_blocks.h): L lanes at a time
// through elementary_lanes.h, the remainder one by one.
#include "kernel/elementary_blocks.h"

#include "kernel/elementary.h"
#include "kernel/elementary_lanes.h"

namespace kernel {
namespace {

template <int L>
KERNEL_INLINE void ExpsBody(const double* x, int n, double* out) {
  int i = 0;
  // With n = 10 and L = 4 the blocks start at 0 and 4, and 8 and 9 are left over. Each block is
  // loaded before its results are stored, so out may be x.
  for (; i + L <= n; i += L) Store<L>(elementary::ExpLanes<L>(Load<L>(x + i)), out + i);
  // Fewer than L elements remain; Exp gives the same bits as a lane, so a result does not depend
  // on its position.
  for (; i < n; ++i) out[i] = Exp(x[i]);
}

template <int L>
KERNEL_INLINE void LogsBody(const double* x, int n, double* out) {
  int i = 0;
  // Only full blocks are loaded, so nothing past x[n - 1] is read; n < L leaves all to Log.
  for (; i + L <= n; i += L) Store<L>(elementary::LogLanes<L>(Load<L>(x + i)), out + i);
  for (; i < n; ++i) out[i] = Log(x[i]);
}

#if defined(KERNEL_LANES_TWO)
void ExpsTwo(const double* x, int n, double* out) { ExpsBody<2>(x, n, out); }
void LogsTwo(const double* x, int n, double* out) { LogsBody<2>(x, n, out); }
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void ExpsFour(const double* x, int n, double* out) { ExpsBody<4>(x, n, out); }
KERNEL_FOUR_LANES void LogsFour(const double* x, int n, double* out) { LogsBody<4>(x, n, out); }
#endif

}  // namespace

// A width not compiled in has no branch here and falls through to the scalar loop, with the same
// results.
void Exps(const double* x, int n, double* out, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return ExpsFour(x, n, out);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return ExpsTwo(x, n, out);
#endif
  (void)lanes;
  for (int i = 0; i < n; ++i) out[i] = Exp(x[i]);
}

void Logs(const double* x, int n, double* out, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return LogsFour(x, n, out);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return LogsTwo(x, n, out);
#endif
  (void)lanes;
  // For n <= 0 nothing is written.
  for (int i = 0; i < n; ++i) out[i] = Log(x[i]);
}

}  // namespace kernel
