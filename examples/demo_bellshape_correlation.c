/*
 * Runs six further normality tests, each looked up through the library handle and guarded by its
 * own null check, so an absent function costs only its own two output lines. Absences are counted
 * in missing, which decides the return value.
 */
#include "host.h"
#include "bellshape.h"

/* The correlation tests on the sample 1, 2, 3, 4, 10, the multivariate tests
 * on the columns (1, 2, 3, 4, 10) and (2, 1, 4, 3, 6), and Epps-Pulley on the
 * first column. */
int demo_bellshape_correlation(void* library) {
  static const double sample[5] = {1, 2, 3, 4, 10};
  /* Element (i, j) is matrix[i + 5 * j]: the third row is matrix[2] = 3 and matrix[7] = 4. The
     first column repeats sample. */
  static const double matrix[10] = {1, 2, 3, 4, 10, 2, 1, 4, 3, 6}; /* 5 x 2, column-major */
  double p = 0.0;
  int missing = 0;

  __typeof__(&ShapiroWilkTest) shapiroWilk = HOST_FIND(library, ShapiroWilkTest);
  __typeof__(&ShapiroFranciaTest) shapiroFrancia = HOST_FIND(library, ShapiroFranciaTest);
  __typeof__(&MardiaSkewnessTest) mardiaSkewness = HOST_FIND(library, MardiaSkewnessTest);
  __typeof__(&MardiaKurtosisTest) mardiaKurtosis = HOST_FIND(library, MardiaKurtosisTest);
  __typeof__(&HenzeZirklerTest) henzeZirkler = HOST_FIND(library, HenzeZirklerTest);
  __typeof__(&EppsPulleyTest) eppsPulley = HOST_FIND(library, EppsPulleyTest);

  if (shapiroWilk != NULL) {
    host_print("ShapiroWilkTest(1,2,3,4,10) W", shapiroWilk(sample, 5, &p));
    host_print("  probability (lower tail)", p);
  } else {
    ++missing;
  }
  if (shapiroFrancia != NULL) {
    /* The tail is that of 1 - W', which grows as the fit worsens, so values near 1 speak against
       normality, the reverse of W above. */
    host_print("ShapiroFranciaTest(1,2,3,4,10) W'", shapiroFrancia(sample, 5, &p));
    host_print("  probability (lower tail of 1 - W')", p);
  } else {
    ++missing;
  }
  if (mardiaSkewness != NULL) {
    host_print("MardiaSkewnessTest(5 x 2) sum g^3", mardiaSkewness(matrix, 5, 2, &p));
    host_print("  probability (upper tail)", p);
  } else {
    ++missing;
  }
  if (mardiaKurtosis != NULL) {
    host_print("MardiaKurtosisTest(5 x 2) sum g_ii^2", mardiaKurtosis(matrix, 5, 2, &p));
    host_print("  probability (lower tail)", p);
  } else {
    ++missing;
  }
  if (henzeZirkler != NULL) {
    host_print("HenzeZirklerTest(5 x 2) s1", henzeZirkler(matrix, 5, 2, &p));
    host_print("  probability", p);
  } else {
    ++missing;
  }
  if (eppsPulley != NULL) {
    host_print("EppsPulleyTest(1,2,3,4,10) T_EP", eppsPulley(sample, 5, &p));
    host_print("  probability (upper tail)", p);
  } else {
    ++missing;
  }
  /* The count collapses to a flag: three absent functions return 1, just as one does. */
  return missing == 0 ? 0 : 1;
}
