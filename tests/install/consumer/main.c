/* Links the installed libraries and calls two exports: the entropy of the
 * uniform distribution over four categories is 2 bits, and Pearson's
 * chi-square of a table with proportional rows is 0. */
#include <math.h>
#include <stdio.h>

#include "entropia.h"
#include "tallygrid.h"

int main(void) {
  const double p[4] = {0.25, 0.25, 0.25, 0.25};
  const double table[4] = {1.0, 2.0, 3.0, 6.0}; /* rows (1, 3) and (2, 6) */
  const double h = Entropy(p, 4, log(2.0));
  const double x2 = ChiSquare(table, 2, 2);
  printf("Entropy %.17g, ChiSquare %.17g\n", h, x2);
  return fabs(h - 2.0) < 1e-15 && fabs(x2) < 1e-12 ? 0 : 1;
}
