#include "host.h"
#include "bellshape.h"

int demo_bellshape(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
