/* tallygrid.h - public C interface of the tallygrid library. */
#ifndef TALLYGRID_H
#define TALLYGRID_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

STATLIBS_END_DECLS

#endif /* TALLYGRID_H */
