/*
 * Applies the table statistics of one library to a single 3 x 3 table of 70 paired ratings and
 * prints them. Measures of association come first, then the tests of symmetry and equal margins,
 * which need a square table and so take one dimension. The randomised test runs last but one, and
 * a 2 x 2 table with a known exact answer gives a yardstick for it. Secondary results come back
 * through pointers and are printed in a statement of their own.
 */
#include "host.h"
#include "tallygrid.h"

/* Contingency tables: a 3 x 3 table of paired ratings (column-major). */
int demo_tallygrid(void* library) {
  /* rows (20, 5, 3), (4, 15, 6), (2, 3, 12) */
  static const double table[9] = {20, 4, 2, 5, 15, 3, 3, 6, 12};
  /* All margins are 4, so the top left cell can be 0 to 4 with weights 1, 16, 36, 16, 1 out of 70.
     Adding the tables no likelier than the observed one gives 1 + 16 + 16 + 1 = 34. */
  static const double fourfold[4] = {3, 1, 1, 3}; /* rows (3, 1), (1, 3) */
  double chi = 0.0, factor = 0.0, variance = 0.0, dcr = 0.0, drc = 0.0;

  __typeof__(&ChiSquare) chiSquare = HOST_FIND(library, ChiSquare);
  __typeof__(&LikelihoodRatio) likelihoodRatio = HOST_FIND(library, LikelihoodRatio);
  __typeof__(&CressieRead) cressieRead = HOST_FIND(library, CressieRead);
  __typeof__(&Hellinger) hellinger = HOST_FIND(library, Hellinger);
  __typeof__(&Haberman) haberman = HOST_FIND(library, Haberman);
  __typeof__(&Zelterman) zelterman = HOST_FIND(library, Zelterman);
  __typeof__(&SimonoffTsai) simonoffTsai = HOST_FIND(library, SimonoffTsai);
  __typeof__(&PearsonX) pearsonX = HOST_FIND(library, PearsonX);
  __typeof__(&Cramer) cramer = HOST_FIND(library, Cramer);
  __typeof__(&Kendall) kendall = HOST_FIND(library, Kendall);
  __typeof__(&Somers) somers = HOST_FIND(library, Somers);
  __typeof__(&BowkerTest) bowker = HOST_FIND(library, BowkerTest);
  __typeof__(&StuartMaxwellTest) stuartMaxwell = HOST_FIND(library, StuartMaxwellTest);
  __typeof__(&BhapkarTest) bhapkar = HOST_FIND(library, BhapkarTest);
  __typeof__(&FreemanHaltonMC) freemanHalton = HOST_FIND(library, FreemanHaltonMC);
  __typeof__(&GailMantel) gailMantel = HOST_FIND(library, GailMantel);
  if (!chiSquare || !likelihoodRatio || !cressieRead || !hellinger || !haberman || !zelterman ||
      !simonoffTsai || !pearsonX || !cramer || !kendall || !somers || !bowker || !stuartMaxwell ||
      !bhapkar || !freemanHalton || !gailMantel)
    return 1;

  /* Column-major means that the entry in row i, column j sits at i + 3j: table[3] = 5 is row 0,
     column 1. */
  host_print_vector("table (column-major, 3 x 3)", table, 9);
  host_print("ChiSquare X^2 (4 df)", chiSquare(table, 3, 3));
  host_print("LikelihoodRatio G^2", likelihoodRatio(table, 3, 3));
  /* The quotient is written with doubles because 2 / 3 in integers would be 0. In this family
     lambda = 1 gives Pearson's X^2 and the limit 0 gives G^2. */
  host_print("CressieRead (lambda = 2/3)", cressieRead(table, 3, 3, 2.0 / 3.0));
  host_print("Hellinger (w = 0.5)", hellinger(table, 3, 3, 0.5));
  host_print("Haberman", haberman(table, 3, 3));
  host_print("Zelterman", zelterman(table, 3, 3));
  host_print("SimonoffTsai", simonoffTsai(table, 3, 3));
  host_print("PearsonX contingency coefficient", pearsonX(table, 3, 3, &chi));
  host_print("  X^2 written", chi);
  host_print("Cramer V", cramer(table, 3, 3, &factor));
  /* With m = 3 and N = 70 this is 1 / 140, about 0.00714. */
  host_print("  factor 1/((m-1)N)", factor);
  host_print("Kendall tau_b", kendall(table, 3, 3, &variance));
  host_print("  variance under independence", variance);
  /* Somers' d is not symmetric, so both directions are returned, one for each choice of
     independent variable. */
  somers(table, 3, 3, &dcr, &drc);
  host_print("Somers d (rows independent)", dcr);
  host_print("Somers d (columns independent)", drc);
  /* Three degrees of freedom for the three off-diagonal pairs: 1/9 + 1/5 + 9/9 = 1.311. */
  host_print("BowkerTest (3 df)", bowker(table, 3));
  /* The margin differences are 2, 2 and -4. They always sum to zero, which leaves two degrees of
     freedom. */
  host_print("StuartMaxwellTest (2 df)", stuartMaxwell(table, 3));
  host_print("BhapkarTest (2 df)", bhapkar(table, 3));
  host_print("FreemanHaltonMC p (B = 10000)", freemanHalton(table, 3, 3, 10000.0));
  /* A Monte Carlo p-value scatters around the exact 0.4857; with 10000 tables its standard error
     is about 0.005. */
  host_print("FreemanHaltonMC p, (3,1),(1,3) (exact 34/70)", freemanHalton(fourfold, 2, 2, 10000.0));
  host_print("GailMantel tables with these margins", gailMantel(table, 3, 3));
  return 0;
}
