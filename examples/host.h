/* Shared bits of the example host: finding an export by name in a library
 * loaded at run time, and printing labelled results. */
#ifndef STATLIBS_EXAMPLE_HOST_H
#define STATLIBS_EXAMPLE_HOST_H

#include <stdio.h>

/* Looks an export up by its plain name; prints a message and returns NULL
 * when it is missing. */
void* host_lookup(void* library, const char* name);

/* The export `name` of `library`, typed from the library's public header. */
#define HOST_FIND(library, name) ((__typeof__(&name))host_lookup((library), #name))

void host_print(const char* label, double value);
void host_print_int(const char* label, int value);
void host_print_vector(const char* label, const double* v, int n);

/* One demonstration per library; each returns 0 when every export it needs
 * was found. */
int demo_entropia(void* library);
int demo_fitmodels(void* library);
int demo_lifefit(void* library);
int demo_bellshape(void* library);
/* The correlation and multivariate tests of bellshape; demo_bellshape calls it. */
int demo_bellshape_correlation(void* library);
int demo_tallygrid(void* library);
int demo_proxmap(void* library);

#endif
