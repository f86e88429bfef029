#include "conformance.h"
#include "statlibs_support.h"

/* A one-sample test of the host's own, called back by the batch loops
 * through the export frame (stdcall on 32-bit Windows): the mean, and the
 * size as its "probability". */
static double STATLIBS_CALL MeanOfSample(const double* data, int n, double* probability) {
  double sum = 0.0;
  int i;
  for (i = 0; i < n; ++i) sum += data[i];
  *probability = n;
  return sum / n;
}

void cases_statlibs_support_batch(void) {
  /* Four rows of three (the third with a NaN, the last with a stride gap),
   * then slices of the same data of sizes 3, 1, 2 and 0. */
  static const double x[12] = {1.0, 2.0, 4.5, -3.0, 0.25, 8.0, 2.0, 0.0 / 0.0, 5.0, 7.0, 1.5, -2.0};
  const double* starts[4] = {x, x + 4, x + 6, x + 9};
  static const int lengths[4] = {3, 1, 2, 0};
  double s[4], p[4];
  int flags[4], status, policy;
  for (policy = STATLIBS_NAN_PROPAGATE; policy <= STATLIBS_NAN_OMIT; ++policy) {
    fill_unwritten(s, 4);
    fill_unwritten(p, 4);
    status = CALL(BatchOneSampleRows)(MeanOfSample, x, 4, 2, 3, 2, 3, policy, s, p, flags);
    put_int("BatchOneSampleRows", "status", status);
    put_vector("BatchOneSampleRows", "statistics", s, 4);
    put_vector("BatchOneSampleRows", "probabilities", p, 4);
    put_ints("BatchOneSampleRows", "flags", flags, 4);
    fill_unwritten(s, 4);
    fill_unwritten(p, 4);
    status = CALL(BatchOneSampleSlices)(MeanOfSample, starts, lengths, 4, 1, 3, policy, s, p, flags);
    put_int("BatchOneSampleSlices", "status", status);
    put_vector("BatchOneSampleSlices", "statistics", s, 4);
    put_vector("BatchOneSampleSlices", "probabilities", p, 4);
    put_ints("BatchOneSampleSlices", "flags", flags, 4);
  }
}
