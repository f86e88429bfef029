/*
 * Runs the survival functions of one library on two small censored samples. Group 1 alone goes
 * through the survival and hazard estimates, the pooled 22 times go through the parametric fits
 * and the Cox regression, and the two-sample tests take the groups separately. The output
 * variables are shared by successive calls, so each result has to be printed before the next call
 * replaces it. Only a missing export makes the function return 1.
 */
#include "host.h"
#include "lifefit.h"

/* Survival analysis: remission times (weeks) of two groups, status 1 for a
 * relapse, 0 for a patient still in remission at that time. */
int demo_lifefit(void* library) {
  static const double t1[12] = {6, 6, 7, 9, 10, 11, 13, 16, 19, 20, 22, 25};
  /* Six of the twelve times are censored. In a product-limit estimate a censored patient still
     counts as at risk up to that time: one relapse among 12 at week 6 gives 11/12, and one among
     the 10 left at week 7 gives 11/12 * 9/10 = 0.825. */
  static const double s1[12] = {1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  static const double t2[10] = {1, 2, 3, 4, 4, 5, 8, 8, 11, 12};
  static const double s2[10] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
  static const double grid[5] = {2.5, 7.5, 12.5, 17.5, 22.5};
  /* Both groups pooled (covariate: group 1 = 1), times in any order. */
  double times[22], status[22], group[22];
  /* Sized for the pooled sample, which is an upper bound for the number of distinct times in
     either group. */
  double est[22], at[22], se[22], lo[22], hi[22], freq[5];
  double a = 0.0, b = 0.0, crit = 0.0, prob = 0.0, beta = 0.0, info = 0.0;
  int m = 0, iterations = 0, i;

  __typeof__(&Survive) survive = HOST_FIND(library, Survive);
  __typeof__(&Hazard) hazard = HOST_FIND(library, Hazard);
  __typeof__(&ExpFitting) expFitting = HOST_FIND(library, ExpFitting);
  __typeof__(&RayleighFitting) rayleighFitting = HOST_FIND(library, RayleighFitting);
  __typeof__(&WeibullFitting) weibullFitting = HOST_FIND(library, WeibullFitting);
  __typeof__(&GompertzFitting) gompertzFitting = HOST_FIND(library, GompertzFitting);
  __typeof__(&ChiSquareTest) chiSquareTest = HOST_FIND(library, ChiSquareTest);
  __typeof__(&GammaFitting) gammaFitting = HOST_FIND(library, GammaFitting);
  __typeof__(&LognormalFitting) lognormalFitting = HOST_FIND(library, LognormalFitting);
  __typeof__(&LoglogisticFitting) loglogisticFitting = HOST_FIND(library, LoglogisticFitting);
  __typeof__(&CoxTest) coxTest = HOST_FIND(library, CoxTest);
  __typeof__(&GehanTest) gehanTest = HOST_FIND(library, GehanTest);
  __typeof__(&CoxHazard) coxHazard = HOST_FIND(library, CoxHazard);
  if (!survive || !hazard || !expFitting || !rayleighFitting || !weibullFitting ||
      !gompertzFitting || !chiSquareTest || !gammaFitting || !lognormalFitting ||
      !loglogisticFitting || !coxTest || !gehanTest || !coxHazard)
    return 1;

  /* Group 1 fills positions 0 to 11 and group 2 positions 12 to 21. Time, status and covariate
     must keep the same position, since they are matched by index. */
  for (i = 0; i < 12; ++i) {
    times[i] = t1[i];
    status[i] = s1[i];
    group[i] = 1.0;
  }
  for (i = 0; i < 10; ++i) {
    times[12 + i] = t2[i];
    status[12 + i] = s2[i];
    group[12 + i] = 0.0;
  }

  survive(t1, s1, 12, est, at, &m, 0.95, se, lo, hi);
  /* Tied times share one entry, so m can be below 12: t1 has 11 distinct values because 6 occurs
     twice. Just the first m entries are printed. */
  host_print_int("Survive: distinct times, group 1", m);
  host_print_vector("  times", at, m);
  host_print_vector("  product-limit estimate", est, m);
  host_print_vector("  Greenwood standard error", se, m);
  host_print_vector("  lower 95 % limit", lo, m);
  /* Reuses the arrays and m of the survival estimate, which is why those were printed first. */
  hazard(t1, s1, 12, est, at, &m, 0.95, se, lo, hi);
  host_print_vector("Hazard: cumulative hazard, group 1", est, m);

  {
    /* Observed relapses of both groups in the classes around the grid. */
    static const double observed[5] = {5, 6, 3, 2, 1};
    expFitting(times, status, 22, freq, grid, 5, &a, &crit);
    host_print("ExpFitting rate", a);
    host_print("  criterion", crit);
    /* Must follow the exponential fit directly: freq is handed to every later fit as well, so
       after the next one it would no longer describe the exponential model. */
    host_print("  ChiSquareTest against observed", chiSquareTest(observed, freq, 5));
  }
  rayleighFitting(times, status, 22, freq, grid, 5, &a, &crit);
  host_print("RayleighFitting scale", a);
  /* From here on the meaning of a and b depends on the model: a is a rate for Weibull, a scale for
     gamma and a location for the lognormal. */
  weibullFitting(times, status, 22, freq, grid, 5, &a, &b, &crit);
  host_print("WeibullFitting rate", a);
  host_print("  shape", b);
  gompertzFitting(times, status, 22, freq, grid, 5, &a, &b, &crit);
  host_print("GompertzFitting growth", a);
  host_print("  baseline hazard", b);
  gammaFitting(times, status, 22, freq, grid, 5, &a, &b, &crit);
  host_print("GammaFitting scale", a);
  host_print("  shape", b);
  lognormalFitting(times, status, 22, freq, grid, 5, &a, &b, &crit);
  host_print("LognormalFitting mu", a);
  host_print("  sigma", b);
  loglogisticFitting(times, status, 22, freq, grid, 5, &a, &b, &crit);
  host_print("LoglogisticFitting mu", a);
  host_print("  sigma", b);
  /* These belong to the log-logistic model, the last one fitted. */
  host_print_vector("  expected frequencies", freq, 5);

  /* The probability is printed by a separate statement because C does not fix the order in which
     arguments of one call are evaluated; in the same call prob might be read before the test had
     written it. */
  host_print("CoxTest U (exponential scores)", coxTest(t1, s1, 12, t2, s2, 10, &prob));
  host_print("  lower-tail probability", prob);
  host_print("GehanTest W", gehanTest(t1, s1, 12, t2, s2, 10, &prob));
  host_print("  one-sided p-value", prob);
  /* With a single covariate, plain doubles serve as the coefficient vector and the 1 x 1
     information matrix. As group 1 is coded 1 and group 2 is coded 0, exp(beta) is the hazard
     ratio of group 1 to group 2: beta = -1 would mean about 0.37 times the hazard. */
  host_print_int("CoxHazard status", coxHazard(times, status, group, &beta, &info, 22, 1, &iterations));
  host_print("  coefficient of group 1", beta);
  host_print("  information", info);
  host_print_int("  iterations", iterations);
  return 0;
}
