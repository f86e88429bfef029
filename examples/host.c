/* Example host: loads each library of the suite by file name at run time,
 * finds its exports by name and calls them on small examples, printing the
 * results with labels.
 *
 *   statlibs_host [library-directory]
 */
#include "host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#ifndef STATLIBS_DEFAULT_LIBRARY_DIR
/* Used when no directory is given on the command line; a build can define its own value. */
#define STATLIBS_DEFAULT_LIBRARY_DIR "."
#endif

/* Returning NULL instead of stopping lets a caller look up all its exports first, so one run
   reports every missing name. */
void* host_lookup(void* library, const char* name) {
  void* entry = dlsym(library, name);
  if (entry == NULL) fprintf(stderr, "  export %s not found\n", name);
  return entry;
}

void host_print(const char* label, double value) { printf("  %-44s %.10g\n", label, value); }

void host_print_int(const char* label, int value) { printf("  %-44s %d\n", label, value); }

void host_print_vector(const char* label, const double* v, int n) {
  int i;
  printf("  %-44s", label);
  for (i = 0; i < n; ++i) printf(" %.6g", v[i]);
  printf("\n");
}

/* A library that fails to load or lacks an export is counted and the loop moves on, so one failure
   does not hide the rest. */
int main(int argc, char** argv) {
  static const struct {
    const char* name;
    int (*demo)(void*);
  } libraries[] = {
      {"entropia", demo_entropia},   {"fitmodels", demo_fitmodels}, {"lifefit", demo_lifefit},
      {"bellshape", demo_bellshape}, {"tallygrid", demo_tallygrid}, {"proxmap", demo_proxmap},
  };
  const char* dir = argc > 1 ? argv[1] : STATLIBS_DEFAULT_LIBRARY_DIR;
  int failures = 0;
  size_t i;
  for (i = 0; i < sizeof libraries / sizeof libraries[0]; ++i) {
    char path[4096];
    void* library;
    snprintf(path, sizeof path, "%s/lib%s.so", dir, libraries[i].name);
    printf("%s (%s)\n", libraries[i].name, path);
    /* RTLD_NOW makes unresolved functions fail here and not at their first call. RTLD_LOCAL keeps
       the symbols of one library from satisfying references in those loaded later. */
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
      fprintf(stderr, "  cannot load: %s\n", dlerror());
      ++failures;
      continue;
    }
    if (libraries[i].demo(library) != 0) ++failures;
    /* Function pointers into the library are invalid from here on; they must not outlive the demo
       call. */
    dlclose(library);
    printf("\n");
  }
  return failures == 0 ? 0 : 1;
}
