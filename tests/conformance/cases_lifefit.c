/*
 * Runs the survival exports on two groups of 21 times, one partly censored and one with events
 * only. run_curves covers the two curve estimates and run_fits the seven distribution fits, each
 * called once per group; cases_lifefit adds the chi-square, two-sample and regression calls.
 * Results go to the put functions under the export's name and a label starting with the group's
 * tag or naming the quantity. Output variables are preset before the calls, so values left alone
 * can be recognised.
 */
#include "conformance.h"
#include "lifefit.h"

/* Remission times in weeks of 21 leukaemia patients on 6-mercaptopurine and
 * 21 on placebo (Freireich et al. 1963, the data of Gehan's 1965 example);
 * status 0 marks a censored time. Both samples are in ascending time. */
static const double drugTimes[21] = {6,  6,  6,  6,  7,  9,  10, 10, 11, 13, 16,
                                     17, 19, 20, 22, 23, 25, 32, 32, 34, 35};
/* Nine events and twelve censored times. Where both kinds share a time, the events come first: at
   6 three events precede the censored one, and at 10 one event does. */
static const double drugStatus[21] = {1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
static const double placeboTimes[21] = {1, 1, 2, 2, 3,  4,  4,  5,  5,  8, 8,
                                        8, 8, 11, 11, 12, 12, 15, 17, 22, 23};
static const double allEvents[21] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

/* Calls Survive and Hazard on one sample and records the curve, times, standard errors and limits.
   All N entries are put, not just the first m, so any entries a call does not fill appear with
   their preset value. */
static void run_curves(const char* tag, const double* t, const double* s) {
  enum { N = 21 };
  double curve[N], events[N], se[N], lower[N], upper[N];
  char label[64];
  int m;
  const char* names[2] = {"Survive", "Hazard"};
  int which;
  for (which = 0; which < 2; ++which) {
    fill_unwritten(curve, N);
    fill_unwritten(events, N);
    fill_unwritten(se, N);
    fill_unwritten(lower, N);
    fill_unwritten(upper, N);
    m = -1;
    /* The confidence levels differ, 0.95 for Survive and 0.90 for Hazard, so two levels are
       covered. */
    if (which == 0)
      CALL(Survive)(t, s, N, curve, events, &m, 0.95, se, lower, upper);
    else
      CALL(Hazard)(t, s, N, curve, events, &m, 0.90, se, lower, upper);
    snprintf(label, sizeof label, "%s_m", tag);
    put_int(names[which], label, m);
/* The comma operator keeps this a single expression and guarantees that label is complete before
   put_vector reads it. */
#define PUT(what, v) snprintf(label, sizeof label, "%s_%s", tag, what), put_vector(names[which], label, v, N)
    PUT("curve", curve);
    PUT("times", events);
    PUT("std_error", se);
    PUT("lower", lower);
    PUT("upper", upper);
#undef PUT
  }
}

static void run_fits(const char* tag, const double* t, const double* s) {
  enum { N = 21, M = 8 };
  /* Eight points 5 apart, the midpoints of classes of width 5 from 0 to 40, a range that holds the
     times of both groups (1 to 35). */
  static const double grid[M] = {2.5, 7.5, 12.5, 17.5, 22.5, 27.5, 32.5, 37.5};
  double freq[M], a, b, criterion;
  char label[64];
/* Runs before each fit, because all fits share these variables and a value kept from the previous
   distribution would look like a result. */
#define RESET() (fill_unwritten(freq, M), a = b = criterion = UNWRITTEN)
#define PUT1(name)                                                    \
  snprintf(label, sizeof label, "%s_freq", tag), put_vector(name, label, freq, M); \
  snprintf(label, sizeof label, "%s_estimate", tag), put_double(name, label, a);   \
  snprintf(label, sizeof label, "%s_criterion", tag), put_double(name, label, criterion)
/* For fits with two parameters: PUT1 records a, and this adds b. The one-parameter fits use PUT1
   alone, as they are never given b. */
#define PUT2(name)                                                    \
  PUT1(name);                                                         \
  snprintf(label, sizeof label, "%s_second", tag), put_double(name, label, b)
  RESET();
  CALL(ExpFitting)(t, s, N, freq, grid, M, &a, &criterion);
  PUT1("ExpFitting");
  RESET();
  CALL(RayleighFitting)(t, s, N, freq, grid, M, &a, &criterion);
  PUT1("RayleighFitting");
  RESET();
  CALL(WeibullFitting)(t, s, N, freq, grid, M, &a, &b, &criterion);
  PUT2("WeibullFitting");
  RESET();
  CALL(GompertzFitting)(t, s, N, freq, grid, M, &a, &b, &criterion);
  PUT2("GompertzFitting");
  RESET();
  CALL(GammaFitting)(t, s, N, freq, grid, M, &a, &b, &criterion);
  PUT2("GammaFitting");
  RESET();
  CALL(LognormalFitting)(t, s, N, freq, grid, M, &a, &b, &criterion);
  PUT2("LognormalFitting");
  RESET();
  CALL(LoglogisticFitting)(t, s, N, freq, grid, M, &a, &b, &criterion);
  PUT2("LoglogisticFitting");
#undef RESET
#undef PUT1
#undef PUT2
}

void cases_lifefit(void) {
  /* Observed and expected counts in six classes */
  static const double observed[6] = {9, 14, 11, 6, 3, 2};
  /* Sums to 45, as do the observed counts. */
  static const double expected[6] = {10.2, 12.1, 9.8, 7.4, 3.9, 1.6};
  /* The last class's 1.6 is moved into the fifth (3.9 + 1.6 = 5.5), which keeps the total at 45
     and leaves an observed count of 2 against an expected 0. */
  static const double expectedWithZero[6] = {10.2, 12.1, 9.8, 7.4, 5.5, 0.0};
  /* Both groups with the treatment indicator and a second covariate
   * (an invented log count at entry), n = 42, p = 2, column-major. */
  double times[42], status[42], covariates[84], beta[2], information[2], probability;
  int i, iterations, code;

  run_curves("drug", drugTimes, drugStatus);
  run_curves("placebo", placeboTimes, allEvents);
  run_fits("drug", drugTimes, drugStatus);
  run_fits("placebo", placeboTimes, allEvents);
  put_double("ChiSquareTest", "classes", CALL(ChiSquareTest)(observed, expected, 6));
  put_double("ChiSquareTest", "empty_class", CALL(ChiSquareTest)(observed, expectedWithZero, 6));

  probability = UNWRITTEN;
  put_double("CoxTest", "statistic",
             CALL(CoxTest)(drugTimes, drugStatus, 21, placeboTimes, allEvents, 21, &probability));
  put_double("CoxTest", "probability", probability);
  probability = UNWRITTEN;
  /* The groups swap places, and only the first 15 placebo times are passed. As the array is
     ascending, these are the shortest ones, from 1 to 11. */
  put_double("CoxTest", "unequal_statistic",
             CALL(CoxTest)(placeboTimes, allEvents, 15, drugTimes, drugStatus, 21, &probability));
  put_double("CoxTest", "unequal_probability", probability);
  probability = UNWRITTEN;
  put_double("GehanTest", "statistic",
             CALL(GehanTest)(drugTimes, drugStatus, 21, placeboTimes, allEvents, 21, &probability));
  put_double("GehanTest", "probability", probability);

  /* Elements 0 to 20 are the drug group and 21 to 41 the placebo group. The joined times are
     therefore not ascending: they rise to 35, then start again at 1. */
  for (i = 0; i < 21; ++i) {
    times[i] = drugTimes[i];
    status[i] = drugStatus[i];
    times[21 + i] = placeboTimes[i];
    status[21 + i] = 1.0;
    covariates[i] = 1.0;
    covariates[21 + i] = 0.0;
    /* The second column begins at offset 42. The remainders scatter the values without a random
       generator: i = 3 gives 21 % 11 = 10, hence 2.7, and for the placebo group 15 % 13 = 2, hence
       2.58. */
    covariates[42 + i] = 2.0 + 0.07 * (double)((i * 7) % 11);
    covariates[63 + i] = 2.4 + 0.09 * (double)((i * 5) % 13);
  }
  beta[0] = beta[1] = information[0] = information[1] = UNWRITTEN;
  iterations = -1;
  code = CALL(CoxHazard)(times, status, covariates, beta, information, 42, 2, &iterations);
  put_int("CoxHazard", "status", code);
  put_vector("CoxHazard", "beta", beta, 2);
  put_vector("CoxHazard", "information", information, 2);
  put_int("CoxHazard", "iterations", iterations);
}
