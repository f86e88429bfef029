/* proxmap.h - public C interface of the proxmap library. */
#ifndef PROXMAP_H
#define PROXMAP_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

STATLIBS_END_DECLS

#endif /* PROXMAP_H */
