/* The loop of direct calls that the batch path is measured against: reads
 * count x n doubles (row-major, native byte order) from a file, calls one
 * one-sample export of bellshape on every row and prints the best of
 * `repeats` times of the whole loop in seconds. Built and run by
 * bench/batch_bench.py:
 *
 *     batch_c_loop <library-dir> <export> <data-file> <count> <n> <repeats> */
#define _POSIX_C_SOURCE 199309L
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef double (*OneSampleTest)(const double* data, int n, double* probability);

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char** argv) {
  char path[4096];
  void* lib;
  OneSampleTest test;
  FILE* f;
  double *x, *s, *p, best = 1e300, sum = 0.0;
  long count, n, i, r, repeats;
  if (argc != 7) {
    fprintf(stderr, "usage: %s library-dir export data-file count n repeats\n", argv[0]);
    return 2;
  }
  snprintf(path, sizeof path, "%s/libbellshape.so", argv[1]);
  lib = dlopen(path, RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  *(void**)(&test) = dlsym(lib, argv[2]);
  if (!test) return 1;
  count = atol(argv[4]);
  n = atol(argv[5]);
  repeats = atol(argv[6]);
  x = malloc(sizeof(double) * (size_t)count * (size_t)n);
  s = malloc(sizeof(double) * (size_t)count);
  p = malloc(sizeof(double) * (size_t)count);
  f = fopen(argv[3], "rb");
  if (!x || !s || !p || !f || fread(x, sizeof(double), (size_t)(count * n), f) != (size_t)(count * n)) return 1;
  fclose(f);
  for (r = 0; r < repeats; ++r) {
    double t0 = now(), t;
    for (i = 0; i < count; ++i) s[i] = test(x + i * n, (int)n, &p[i]);
    t = now() - t0;
    if (t < best) best = t;
  }
  for (i = 0; i < count; ++i) sum += s[i];
  printf("%.6f %.17g\n", best, sum);
  return 0;
}
