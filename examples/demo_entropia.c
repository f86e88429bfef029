#include "host.h"
#include "entropia.h"

int demo_entropia(void* library) {
  (void)library;
  printf("  (no procedures yet)\n");
  return 0;
}
