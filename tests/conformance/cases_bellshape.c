/*
 * Runs the normality tests on fixed data and hands each result to put_double or put_vector under
 * the export's name and a label. Univariate samples go through run_univariate, which reuses one
 * probability variable and one label buffer; the grouped frequencies and the data matrix are
 * handled in cases_bellshape itself. Outputs are preset to UNWRITTEN before each call, so a value
 * that a test leaves alone stays recognisable in the results.
 */
#include "conformance.h"
#include "bellshape.h"

/* The univariate tests on three samples: the eleven weights of Shapiro and
 * Wilk's (1965) worked example (W = 0.79), a sample of 25 close to normal and
 * a right-skewed sample of 40; the multivariate tests on a 15 x 3 data
 * matrix; Vasicek's test on both sides of its tabulated range. */
static void run_univariate(const char* tag, const double* x, int n) {
  char label[64];
  double probability;
  int m;
/* The test call is an argument of put_double, so it has finished and probability holds its result
   before the second put_double reads it. The macro expands to four statements, so it needs braces
   to serve as the body of an if or a loop. */
#define TEST(name)                               \
  probability = UNWRITTEN;                       \
  put_double(#name, tag, CALL(name)(x, n, &probability)); \
  snprintf(label, sizeof label, "%s_probability", tag); \
  put_double(#name, label, probability)
  TEST(SkewnessTest);
  TEST(KurtosisTest);
  TEST(DAgostinoTest);
  TEST(GearyTest);
  TEST(JarqueBeraTest);
  TEST(KolmogorovTest);
  TEST(SmirnovTest);
  TEST(AndersonDarlingTest);
  TEST(CramerVonMisesTest);
  TEST(ShapiroWilkTest);
  TEST(ShapiroFranciaTest);
  TEST(EppsPulleyTest);
#undef TEST
  /* Two extra arguments come before n, so TEST does not fit this export. They stay at 170 and 25
     for each sample; the skewed one, with a maximum of 37.9, lies wholly below 170. */
  probability = UNWRITTEN;
  put_double("KolmogorovSimpleTest", tag, CALL(KolmogorovSimpleTest)(x, 170.0, 25.0, n, &probability));
  snprintf(label, sizeof label, "%s_probability", tag);
  put_double("KolmogorovSimpleTest", label, probability);
  for (m = 1; m <= 3; ++m) {
    double critical = UNWRITTEN;
    snprintf(label, sizeof label, "%s_m%d", tag, m);
    put_double("VasicekTest", label, CALL(VasicekTest)(x, n, m, &critical));
    snprintf(label, sizeof label, "%s_m%d_critical", tag, m);
    put_double("VasicekTest", label, critical);
  }
}

void cases_bellshape(void) {
  static const double weights[11] = {148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236};
  static const double nearNormal[25] = {
      168.2, 171.9, 165.4, 177.3, 172.8, 160.1, 169.5, 174.6, 166.7, 181.2, 170.3, 163.8, 175.9,
      167.1, 172.2, 158.4, 169.9, 178.5, 164.6, 171.1, 173.7, 162.9, 176.4, 168.8, 170.6};
  static const double skewed[40] = {
      0.8,  1.1, 1.3, 1.4, 1.6, 1.7, 1.9, 2.0, 2.1, 2.3, 2.4, 2.6, 2.8, 3.0,  3.1,  3.3,  3.6,  3.9,
      4.1,  4.4, 4.8, 5.1, 5.5, 5.9, 6.4, 6.9, 7.5, 8.2, 8.9, 9.7, 10.6, 11.8, 13.1, 14.7, 16.5, 18.9,
      21.7, 25.3, 30.2, 37.9};
  /* 15 observations of 3 variables, column-major */
  static const double matrix[45] = {
      5.1, 4.9, 4.7, 4.6, 5.0, 5.4, 4.6, 5.0, 4.4, 4.9, 5.4, 4.8, 4.8, 4.3, 5.8,
      3.5, 3.0, 3.2, 3.1, 3.6, 3.9, 3.4, 3.4, 2.9, 3.1, 3.7, 3.4, 3.0, 3.0, 4.0,
      1.4, 1.4, 1.3, 1.5, 1.4, 1.7, 1.4, 1.5, 1.4, 1.5, 1.5, 1.6, 1.4, 1.1, 1.2};
  /* Grouped frequencies at ascending class midpoints */
  static const double midpoints[7] = {145, 155, 165, 175, 185, 195, 205};
  /* The frequencies sum to 100. */
  static const double frequencies[7] = {3, 11, 24, 30, 19, 9, 4};
  double expected[7], probability;
  int p;

  run_univariate("weights", weights, 11);
  run_univariate("near_normal", nearNormal, 25);
  run_univariate("skewed", skewed, 40);

  fill_unwritten(expected, 7);
  probability = UNWRITTEN;
  put_double("ChiSquareFisherTest", "grouped",
             CALL(ChiSquareFisherTest)(frequencies, expected, midpoints, 7, &probability));
  put_vector("ChiSquareFisherTest", "expected", expected, 7);
  put_double("ChiSquareFisherTest", "probability", probability);

  /* Because the matrix is column-major, its first 15 * p values are the first p variables: p = 2
     needs elements 0 to 29, and the same array serves all three passes. */
  for (p = 1; p <= 3; ++p) {
    char label[32], labelP[32];
    snprintf(label, sizeof label, "p%d", p);
    snprintf(labelP, sizeof labelP, "p%d_probability", p);
#define MULTI(name)                                                  \
  probability = UNWRITTEN;                                           \
  put_double(#name, label, CALL(name)(matrix, 15, p, &probability)); \
  put_double(#name, labelP, probability)
    MULTI(MardiaSkewnessTest);
    MULTI(MardiaKurtosisTest);
    MULTI(HenzeZirklerTest);
#undef MULTI
  }
}
