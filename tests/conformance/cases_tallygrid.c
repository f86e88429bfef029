/*
 * Runs contingency-table functions on three small constant tables and prints the results as
 * labelled lines that two builds can be compared by. The host calls cases_tallygrid once the
 * library is loaded, since CALL looks each export up in the currently open one. Each table then
 * goes through run_table, whose tag starts every label.
 */
#include "conformance.h"
#include "tallygrid.h"

/* Every export on a 3 x 3 table of paired ratings, a 2 x 4 table of counts
 * by group and category, and a fourfold table. */
static void run_table(const char* tag, const double* table, int R, int C) {
  char label[64];
  double out1 = UNWRITTEN, out2 = UNWRITTEN;
/* Every use rewrites the one buffer, so a statement can hold only one LABEL. With tag "groups",
   LABEL("half") gives "groups_half". */
#define LABEL(what) (snprintf(label, sizeof label, "%s_%s", tag, what), label)
  put_double("ChiSquare", tag, CALL(ChiSquare)(table, R, C));
  put_double("LikelihoodRatio", tag, CALL(LikelihoodRatio)(table, R, C));
  put_double("CressieRead", LABEL("two_thirds"), CALL(CressieRead)(table, R, C, 2.0 / 3.0));
  put_double("CressieRead", LABEL("minus_half"), CALL(CressieRead)(table, R, C, -0.5));
  put_double("Hellinger", LABEL("half"), CALL(Hellinger)(table, R, C, 0.5));
  put_double("Hellinger", LABEL("one"), CALL(Hellinger)(table, R, C, 1.0));
  put_double("Haberman", tag, CALL(Haberman)(table, R, C));
  put_double("Zelterman", tag, CALL(Zelterman)(table, R, C));
  put_double("SimonoffTsai", tag, CALL(SimonoffTsai)(table, R, C));
  put_double("PearsonX", tag, CALL(PearsonX)(table, R, C, &out1));
  /* Printed in a separate statement because C leaves argument order open: within the call above,
     out1 might be read before PearsonX stores it. */
  put_double("PearsonX", LABEL("chi_square"), out1);
  put_double("Cramer", tag, CALL(Cramer)(table, R, C, &out1));
  put_double("Cramer", LABEL("factor"), out1);
  put_double("Kendall", tag, CALL(Kendall)(table, R, C, &out1));
  put_double("Kendall", LABEL("variance"), out1);
  CALL(Somers)(table, R, C, &out1, &out2);
  put_double("Somers", LABEL("columns_given_rows"), out1);
  put_double("Somers", LABEL("rows_given_columns"), out2);
  put_double("FreemanHaltonMC", tag, CALL(FreemanHaltonMC)(table, R, C, 5000.0));
  put_double("GailMantel", tag, CALL(GailMantel)(table, R, C));
  /* These take a single dimension, so the 2 x 4 table skips them. */
  if (R == C) {
    put_double("BowkerTest", tag, CALL(BowkerTest)(table, R));
    put_double("StuartMaxwellTest", tag, CALL(StuartMaxwellTest)(table, R));
    put_double("BhapkarTest", tag, CALL(BhapkarTest)(table, R));
  }
#undef LABEL
}

void cases_tallygrid(void) {
  /* rows (20, 5, 3), (4, 15, 6), (2, 3, 12), column-major */
  static const double ratings[9] = {20, 4, 2, 5, 15, 3, 3, 6, 12};
  /* rows (12, 7, 9, 2), (5, 11, 6, 14) */
  static const double groups[8] = {12, 5, 7, 11, 9, 6, 2, 14};
  /* rows (3, 1), (1, 3): Fisher's tea-tasting table */
  static const double fourfold[4] = {3, 1, 1, 3};
  run_table("ratings", ratings, 3, 3);
  /* Rows come before columns: cell (r, c) is element c * 2 + r, so row 0, column 1 is groups[2] =
     7. */
  run_table("groups", groups, 2, 4);
  run_table("fourfold", fourfold, 2, 2);
}
