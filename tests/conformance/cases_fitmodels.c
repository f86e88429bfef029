#include "conformance.h"

void cases_fitmodels(void) {}
