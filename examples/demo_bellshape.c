#include "host.h"
#include "bellshape.h"

int demo_bellshape(void* library) {
  printf("  (no procedures yet)\n");
  return demo_bellshape_correlation(library);
}
