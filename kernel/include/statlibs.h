/* statlibs.h - calling frame shared by every library of the suite.
 *
 * Every export is a plain C function: doubles, 32-bit ints and pointers to
 * caller-owned arrays in; results through the return value, out-pointers and
 * arrays. On 32-bit Windows the exports use the stdcall convention (the callee
 * pops its arguments) and are exported under their undecorated names;
 * elsewhere the platform's C convention applies.
 *
 * Matrices are dense, column-major: element (i, j) of an r-row matrix lies at
 * index i + j*r.
 */
#ifndef STATLIBS_H
#define STATLIBS_H

#if defined(_WIN32) && !defined(_WIN64)
#  define STATLIBS_CALL __stdcall
#else
#  define STATLIBS_CALL
#endif

#if defined(STATLIBS_BUILDING)
#  if defined(_WIN32)
#    define STATLIBS_API
#  else
#    define STATLIBS_API __attribute__((visibility("default")))
#  endif
#else
#  define STATLIBS_API
#endif

#ifdef __cplusplus
#  define STATLIBS_BEGIN_DECLS extern "C" {
#  define STATLIBS_END_DECLS }
#else
#  define STATLIBS_BEGIN_DECLS
#  define STATLIBS_END_DECLS
#endif

/* Status codes returned by the status-returning exports. */
enum {
  STATLIBS_OK = 0,               /* success */
  STATLIBS_NO_MEMORY = -1,       /* a scratch allocation failed */
  STATLIBS_SINGULAR = -2,        /* singular or not positive definite matrix */
  STATLIBS_ITERATION_LIMIT = -3, /* iteration limit reached without convergence */
  STATLIBS_FIT_WORSE = -4        /* the fit criterion got worse between iterations */
};

#endif /* STATLIBS_H */
