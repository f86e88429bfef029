/* Conformance host: calls every export of the suite by its plain name on
 * fixed inputs and prints every result at full precision, one value a line,
 * so that the output of two builds (the 32-bit Windows DLLs and the native
 * shared libraries) can be compared value by value.
 *
 * On 32-bit Windows each call goes through a probe that records the stack
 * pointer at the call and after the callee's return, the callee-saved
 * registers, the direction flag, the x87 control and status words and the SSE
 * control register, and checks them against the export's listed argument
 * bytes and result kind. */
#ifndef STATLIBS_CONFORMANCE_H
#define STATLIBS_CONFORMANCE_H

#include <stdio.h>

/* Looks the export up by its plain name in the library being exercised and
 * returns a pointer to call it through, typed from the library's header.
 * On 32-bit Windows the pointer is the frame probe, armed for this export. */
void* conformance_arm(const char* name);
#define CALL(name) ((__typeof__(&name))conformance_arm(#name))

/* Output lines: "<export> <label> <value>". Labels carry no spaces. */
void put_double(const char* exportName, const char* label, double value);
void put_int(const char* exportName, const char* label, int value);
void put_vector(const char* exportName, const char* label, const double* v, int n);
void put_ints(const char* exportName, const char* label, const int* v, int n);

/* Fills v[0..n) with a value no export writes, so that an output left
 * unwritten shows as such in both builds. */
void fill_unwritten(double* v, int n);
#define UNWRITTEN (-7777.0)

/* One set of cases per library; each calls every export of its library. */
void cases_entropia(void);
void cases_fitmodels(void);
void cases_lifefit(void);
void cases_bellshape(void);
void cases_tallygrid(void);
void cases_proxmap(void);
void cases_statlibs_support(void);
void cases_statlibs_support_batch(void);

#endif
