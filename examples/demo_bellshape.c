/*
 * Looks up twelve normality tests through the library handle, runs them on small fixed data and
 * prints each statistic with its probability or critical value. The lookups are all or nothing:
 * one null pointer skips the whole printed block. The correlation demo runs afterwards either way,
 * and both outcomes are added into the return value.
 */
#include "host.h"
#include "bellshape.h"

/* Moment, EDF and entropy tests of normality on the sample 1, 2, 3, 4, 10,
 * then the correlation and multivariate tests (demo_bellshape_correlation). */
int demo_bellshape(void* library) {
  static const double sample[] = {1, 2, 3, 4, 10};
  static const double frequencies[] = {2, 8, 15, 9, 3};
  static const double classes[] = {1, 2, 3, 4, 5};
  const int n = 5;
  /* p is shared by the tests and overwritten by each call, so it has to be printed before the next
     one. */
  double p = 0, expected[5], critical = 0;
  int missing = 0;

  /* __typeof__ takes the pointer type from the header's prototype without evaluating the function,
     so the calls below are type-checked while the address comes from HOST_FIND. */
  __typeof__(&SkewnessTest) skewness = HOST_FIND(library, SkewnessTest);
  __typeof__(&KurtosisTest) kurtosis = HOST_FIND(library, KurtosisTest);
  __typeof__(&DAgostinoTest) dagostino = HOST_FIND(library, DAgostinoTest);
  __typeof__(&GearyTest) geary = HOST_FIND(library, GearyTest);
  __typeof__(&JarqueBeraTest) jarqueBera = HOST_FIND(library, JarqueBeraTest);
  __typeof__(&KolmogorovTest) kolmogorov = HOST_FIND(library, KolmogorovTest);
  __typeof__(&KolmogorovSimpleTest) kolmogorovSimple = HOST_FIND(library, KolmogorovSimpleTest);
  __typeof__(&SmirnovTest) smirnov = HOST_FIND(library, SmirnovTest);
  __typeof__(&AndersonDarlingTest) andersonDarling = HOST_FIND(library, AndersonDarlingTest);
  __typeof__(&CramerVonMisesTest) cramerVonMises = HOST_FIND(library, CramerVonMisesTest);
  __typeof__(&ChiSquareFisherTest) chiSquareFisher = HOST_FIND(library, ChiSquareFisherTest);
  __typeof__(&VasicekTest) vasicek = HOST_FIND(library, VasicekTest);

  if (!skewness || !kurtosis || !dagostino || !geary || !jarqueBera || !kolmogorov ||
      !kolmogorovSimple || !smirnov || !andersonDarling || !cramerVonMises || !chiSquareFisher ||
      !vasicek) {
    missing = 1;
  } else {
    double statistic;
    printf("  sample 1, 2, 3, 4, 10\n");
    statistic = skewness(sample, n, &p);
    host_print("SkewnessTest G1", statistic);
    host_print("  probability Phi(G1/SE1)", p);
    statistic = kurtosis(sample, n, &p);
    host_print("KurtosisTest G2", statistic);
    host_print("  probability Phi(G2/SE2)", p);
    statistic = dagostino(sample, n, &p);
    host_print("DAgostinoTest D", statistic);
    host_print("  probability", p);
    statistic = geary(sample, n, &p);
    host_print("GearyTest a", statistic);
    host_print("  probability", p);
    statistic = jarqueBera(sample, n, &p);
    host_print("JarqueBeraTest JB", statistic);
    host_print("  p-value (chi-square, 2 df)", p);
    statistic = kolmogorov(sample, n, &p);
    host_print("KolmogorovTest D", statistic);
    host_print("  probability (lower tail)", p);
    /* The caller supplies mean and deviation here: 4 is the sample mean 20 / 5, and 3.5 is close
       to sqrt(50 / 4) = 3.54. */
    statistic = kolmogorovSimple(sample, 4.0, 3.5, n, &p);
    host_print("KolmogorovSimpleTest D (mean 4, sd 3.5)", statistic);
    host_print("  probability K(sqrt(n) D)", p);
    statistic = smirnov(sample, n, &p);
    host_print("SmirnovTest D+", statistic);
    host_print("  probability (lower tail)", p);
    statistic = andersonDarling(sample, n, &p);
    host_print("AndersonDarlingTest A^2", statistic);
    host_print("  p-value", p);
    statistic = cramerVonMises(sample, n, &p);
    host_print("CramerVonMisesTest W^2", statistic);
    host_print("  probability (lower tail)", p);
    /* The window m runs over 1 and 2, the only positive whole numbers below n / 2 = 2.5. The
       second output goes to critical, not p. */
    statistic = vasicek(sample, n, 1, &critical);
    host_print("VasicekTest K (m = 1)", statistic);
    host_print("  critical value", critical);
    statistic = vasicek(sample, n, 2, &critical);
    host_print("VasicekTest K (m = 2)", statistic);
    host_print("  critical value", critical);
    printf("  grouped frequencies 2, 8, 15, 9, 3 at 1, 2, 3, 4, 5\n");
    /* Five classes less one, less two for a fitted mean and deviation, leave the 2 degrees of
       freedom printed below. */
    statistic = chiSquareFisher(frequencies, expected, classes, 5, &p);
    host_print("ChiSquareFisherTest X", statistic);
    host_print_vector("  expected frequencies", expected, 5);
    host_print("  p-value (chi-square, 2 df)", p);
  }
  /* The sum is 0 when every lookup succeeded, 1 when one group lacked a function and 2 when both
     did. */
  return demo_bellshape_correlation(library) + missing;
}
