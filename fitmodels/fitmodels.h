/* fitmodels.h - public C interface of the fitmodels library. */
#ifndef FITMODELS_H
#define FITMODELS_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

STATLIBS_END_DECLS

#endif /* FITMODELS_H */
