/*
 * Runs distribution-tail and quantile exports on fixed arrays and prints each result, reusing one
 * output buffer for every call.
 */
#include "conformance.h"
#include "statlibs_support.h"

void cases_statlibs_support(void) {
  /* Central values, far tails, the edges of each domain and NaN. */
  static const double z[7] = {0.0, 1.959963984540054, -3.5, 8.0, 38.0, -1.0 / 0.0, 0.0 / 0.0};
  static const double p[7] = {0.5, 0.975, 0.025, 1e-20, 0.0, 1.0, 1.5};
  static const double x[5] = {3.84, 0.5, 250.0, 0.0, 12.0};
  static const double df[5] = {1.0, 2.5, 3.0, 4.0, 0.0};
  static const double dfd[5] = {10.0, 1.0, 30.0, 5.0, 7.0};
  double out[7];

  fill_unwritten(out, 7);
  CALL(NormalLowerTails)(z, 7, out);
  put_vector("NormalLowerTails", "z", out, 7);
  /* Without this refill, an element the next export skips would still show the previous result
     instead of -7777. */
  fill_unwritten(out, 7);
  CALL(NormalUpperTails)(z, 7, out);
  put_vector("NormalUpperTails", "z", out, 7);
  fill_unwritten(out, 7);
  CALL(NormalQuantiles)(p, 7, out);
  put_vector("NormalQuantiles", "p", out, 7);
  fill_unwritten(out, 7);
  CALL(ChiSquareUpperTails)(x, df, 5, out);
  put_vector("ChiSquareUpperTails", "x", out, 5);
  fill_unwritten(out, 7);
  /* A count of 5 stops at z[4] = 38.0, so the infinity and NaN are not passed as t. */
  CALL(StudentLowerTails)(z, dfd, 5, out);
  put_vector("StudentLowerTails", "t", out, 5);
  fill_unwritten(out, 7);
  CALL(StudentUpperTails)(z, dfd, 5, out);
  put_vector("StudentUpperTails", "t", out, 5);
  fill_unwritten(out, 7);
  CALL(FisherUpperTails)(x, df, dfd, 5, out);
  put_vector("FisherUpperTails", "x", out, 5);
  /* The table in main lists only this function for the library, so the batch cases are reached
     from here. */
  cases_statlibs_support_batch();
}
