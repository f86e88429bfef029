#include "conformance.h"

void cases_lifefit(void) {}
