/* bellshape.h - public C interface of the bellshape library: tests of
 * normality. */
#ifndef BELLSHAPE_H
#define BELLSHAPE_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* ---- Moment tests, tests on the empirical distribution function, entropy test ---- */

/* ---- Correlation tests (Shapiro-Wilk, Shapiro-Francia) and multivariate tests ---- */

STATLIBS_END_DECLS

#endif /* BELLSHAPE_H */
