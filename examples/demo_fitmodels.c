#include "host.h"
#include "fitmodels.h"

int demo_fitmodels(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
