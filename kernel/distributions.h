// Special functions and probability distributions of the numeric kernel, one
// family per header: the gamma function and its integrals (gamma.h), the
// normal law and its quantile (normal.h), the beta function and the t law
// (beta.h).
#pragma once

#include "kernel/beta.h"
#include "kernel/gamma.h"
#include "kernel/normal.h"
