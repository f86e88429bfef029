/* entropia.h - public C interface of the entropia library. */
#ifndef ENTROPIA_H
#define ENTROPIA_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

STATLIBS_END_DECLS

#endif /* ENTROPIA_H */
