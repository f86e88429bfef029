#include "host.h"
#include "proxmap.h"

int demo_proxmap(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
