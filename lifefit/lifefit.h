/* lifefit.h - public C interface of the lifefit library. */
#ifndef LIFEFIT_H
#define LIFEFIT_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

STATLIBS_END_DECLS

#endif /* LIFEFIT_H */
