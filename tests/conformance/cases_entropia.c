/*
 * Computes entropies, their dispersions, Hutcheson comparisons and measures against the maximum
 * entropy for fixed relative frequencies, and hands each value to put_double. The logarithm base
 * is chosen by passing its natural logarithm, with 1.0 for nats; the species entropy h is kept and
 * reused by the later calls.
 */
#include "conformance.h"
#include "entropia.h"

/* ln 2 and ln 10 as literals, so that both builds pass the same bits. */
#define LN2 0.69314718055994531
#define LN10 2.3025850929940457

void cases_entropia(void) {
  /* With LN2 the terms are 0.5 * 1 + 0.25 * 2 + 2 * 0.125 * 3 = 1.75. */
  static const double dyadic[4] = {0.5, 0.25, 0.125, 0.125}; /* H = 1.75 bits */
  static const double sample1[3] = {0.5, 0.3, 0.2};          /* from 40 observations */
  static const double sample2[3] = {0.8, 0.1, 0.1};          /* from 30 observations */
  /* Relative frequencies of 12 species in a plot of 183 individuals, with
   * an absent species and a zero that still count in n. */
  static const double species[14] = {41.0 / 183, 33.0 / 183, 27.0 / 183, 21.0 / 183, 17.0 / 183,
                                     12.0 / 183, 10.0 / 183, 8.0 / 183,  6.0 / 183,  4.0 / 183,
                                     3.0 / 183,  1.0 / 183,  0.0,        0.0};
  double statistic = UNWRITTEN, probability = UNWRITTEN;
  double h;

  put_double("Entropy", "dyadic_bits", CALL(Entropy)(dyadic, 4, LN2));
  put_double("Entropy", "sample1_nats", CALL(Entropy)(sample1, 3, 1.0));
  h = CALL(Entropy)(species, 14, LN10);
  put_double("Entropy", "species_decimal", h);
  /* Points at the last two species, both zero, so no frequency in the input is positive. */
  put_double("Entropy", "none_positive", CALL(Entropy)(species + 12, 2, 1.0));

  put_double("DispersionEntropy", "sample1_bits", CALL(DispersionEntropy)(sample1, 3, 40, LN2));
  put_double("DispersionEntropy", "sample2_nats", CALL(DispersionEntropy)(sample2, 3, 30, 1.0));
  put_double("DispersionEntropy", "species", CALL(DispersionEntropy)(species, 14, 183, 1.0));

  CALL(Hutcheson)(sample1, 3, 40, sample2, 3, 30, LN2, &statistic, &probability);
  put_double("Hutcheson", "statistic", statistic);
  put_double("Hutcheson", "probability", probability);
  /* The samples differ in length, 14 against 4 classes, as well as in size; 64 observations make
     the dyadic counts 32, 16, 8 and 8. */
  CALL(Hutcheson)(species, 14, 183, dyadic, 4, 64, 1.0, &statistic, &probability);
  put_double("Hutcheson", "species_statistic", statistic);
  put_double("Hutcheson", "species_probability", probability);

  put_double("MaxEntropy", "3_bits", CALL(MaxEntropy)(3, LN2));
  put_double("MaxEntropy", "14_decimal", CALL(MaxEntropy)(14, LN10));
  /* The literal is log10 of 14, the number of species entries including the zeros. It must stay in
     decimal units because h was computed with LN10. */
  put_double("RelEntropy", "species", CALL(RelEntropy)(1.1461280356782380, h));
  put_double("Surplus", "species", CALL(Surplus)(1.1461280356782380, h));
  put_double("Organization", "species", CALL(Organization)(1.1461280356782380, h));
  /* In bits, four classes have the maximum log2 4 = 2. Both 2.0 and 1.75 are exact in binary, so
     these inputs carry no rounding. */
  put_double("RelEntropy", "dyadic", CALL(RelEntropy)(2.0, 1.75));
  put_double("Surplus", "dyadic", CALL(Surplus)(2.0, 1.75));
  put_double("Organization", "dyadic", CALL(Organization)(2.0, 1.75));
}
