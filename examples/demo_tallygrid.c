#include "host.h"
#include "tallygrid.h"

int demo_tallygrid(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
