#include "host.h"
#include "lifefit.h"

int demo_lifefit(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
