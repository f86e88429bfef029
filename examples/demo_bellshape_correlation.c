#include "host.h"
#include "bellshape.h"

int demo_bellshape_correlation(void* library) {
  (void)library;
  return 0;
}
