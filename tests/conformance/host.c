/* Conformance host: loads each library of the suite, calls every export on
 * fixed inputs and prints the results (see conformance.h): the worked cases
 * of each library, then for every export of the registry of exports the case
 * of its role.
 *
 *   conformance_host <library-directory> [--x87-53] [--stack-offset=K]
 *
 * On 32-bit Windows, --x87-53 first sets the x87 precision control to 53
 * bits, as the runtimes of most Windows compilers leave it for their
 * programs, and --stack-offset=K (0, 4, 8, 12) shifts the stack by K bytes
 * from 16-byte alignment for every call; the results must not change.
 *
 * Exit status 0 when every listed export was found by name and called, and
 * (on 32-bit Windows) every call left the stack, the callee-saved registers,
 * the direction flag and the floating-point control state as the calling
 * convention requires. */
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "conformance.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RESULT_DOUBLE, RESULT_STATUS, RESULT_NONE };

typedef struct {
  const char* library;
  const char* name;
  int bytes;  /* argument bytes the callee pops on the 32-bit target */
  int result; /* RESULT_DOUBLE, RESULT_STATUS or RESULT_NONE */
  int calls;
  int faults;
} ListedExport;

/* Generated from the export lists: {library, name, bytes, kind}. */
static ListedExport listed[] = {
#include "conformance_exports.inc"
};
static const int listedCount = (int)(sizeof listed / sizeof listed[0]);

static int failures = 0;

#if defined(CONFORMANCE_STATIC)
/* The libraries are linked into this program: a library "opens" as its name,
 * and its exports are found in the table of their addresses. */
#include "bellshape.h"
#include "entropia.h"
#include "fitmodels.h"
#include "lifefit.h"
#include "proxmap.h"
#include "statlibs_support.h"
#include "tallygrid.h"
static const struct {
  const char* library;
  const char* name;
  void* address;
} linkedExports[] = {
#include "conformance_symbols.inc"
};
typedef const char* Library;
static Library open_library(const char* dir, const char* name) {
  (void)dir;
  return name;
}
static void* find_export(Library lib, const char* name) {
  size_t i;
  for (i = 0; i < sizeof linkedExports / sizeof linkedExports[0]; ++i) {
    if (strcmp(linkedExports[i].library, lib) == 0 && strcmp(linkedExports[i].name, name) == 0)
      return linkedExports[i].address;
  }
  return NULL;
}
static void close_library(Library lib) { (void)lib; }
#elif defined(_WIN32)
typedef HMODULE Library;
static Library open_library(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s\\%s.dll", dir, name);
  return LoadLibraryA(path);
}
static void* find_export(Library lib, const char* name) { return (void*)GetProcAddress(lib, name); }
static void close_library(Library lib) { FreeLibrary(lib); }
#else
typedef void* Library;
static Library open_library(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/lib%s.so", dir, name);
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void* find_export(Library lib, const char* name) { return dlsym(lib, name); }
static void close_library(Library lib) { dlclose(lib); }
#endif

static Library current = NULL;
static const char* currentName = NULL;

/* ---- Frame probe (32-bit Windows) ----
 *
 * probe_thunk takes the place of the export: it saves the caller's return
 * address and the entry state, copies the caller's argument block to a place
 * of the chosen alignment (the 32-bit Windows convention promises only 4-byte
 * stack alignment) and calls the export there, records the state after the
 * export's return, puts back the stack pointer and the callee-saved registers
 * the caller expects (so that a faulty callee is reported rather than
 * crashing the host), and returns to the caller. The check itself runs in C
 * before the next call (settle_pending), since st(0) may hold the result. */
#if defined(_WIN32) && defined(__i386__)
#define FRAME_PROBE 1
void probe_thunk(void);
void* volatile probe_target;
void* volatile probe_return;
volatile unsigned probe_listed_bytes;
volatile unsigned probe_entry_esp, probe_call_esp, probe_exit_esp;
volatile unsigned probe_stack_offset; /* 0, 4, 8 or 12: stack alignment the callee sees */
volatile unsigned probe_regs_in[4], probe_regs_out[4]; /* ebx, esi, edi, ebp */
volatile unsigned short probe_cw_in, probe_cw_out, probe_sw_in, probe_sw_out;
volatile unsigned probe_mxcsr_in, probe_mxcsr_out;
volatile unsigned probe_flags_out;

__asm__(
    ".text\n"
    ".globl _probe_thunk\n"
    "_probe_thunk:\n"
    "  movl %esp, _probe_entry_esp\n"
    "  popl _probe_return\n"
    "  movl %ebx, _probe_regs_in\n"
    "  movl %esi, _probe_regs_in+4\n"
    "  movl %edi, _probe_regs_in+8\n"
    "  movl %ebp, _probe_regs_in+12\n"
    "  fnstcw _probe_cw_in\n"
    "  fnstsw _probe_sw_in\n"
    "  stmxcsr _probe_mxcsr_in\n"
    /* The argument block moves below, at the chosen stack alignment. */
    "  movl %esp, %esi\n"
    "  subl _probe_listed_bytes, %esp\n"
    "  subl $64, %esp\n"
    "  andl $-16, %esp\n"
    "  subl _probe_stack_offset, %esp\n"
    "  movl %esp, %edi\n"
    "  movl _probe_listed_bytes, %ecx\n"
    "  shrl $2, %ecx\n"
    "  rep movsl\n"
    "  movl %esp, _probe_call_esp\n"
    "  movl _probe_regs_in+4, %esi\n"
    "  movl _probe_regs_in+8, %edi\n"
    "  call *_probe_target\n"
    "  movl %esp, _probe_exit_esp\n"
    "  pushfl\n"
    "  popl _probe_flags_out\n"
    "  movl %ebx, _probe_regs_out\n"
    "  movl %esi, _probe_regs_out+4\n"
    "  movl %edi, _probe_regs_out+8\n"
    "  movl %ebp, _probe_regs_out+12\n"
    "  fnstcw _probe_cw_out\n"
    "  fnstsw _probe_sw_out\n"
    "  stmxcsr _probe_mxcsr_out\n"
    "  movl _probe_regs_in, %ebx\n"
    "  movl _probe_regs_in+4, %esi\n"
    "  movl _probe_regs_in+8, %edi\n"
    "  movl _probe_regs_in+12, %ebp\n"
    "  movl _probe_entry_esp, %esp\n"
    "  addl $4, %esp\n"
    "  addl _probe_listed_bytes, %esp\n"
    "  jmp *_probe_return\n"
    /* Returns the stack pointer it was entered with (the self-check's
     * witness of the alignment the probe gives a callee). */
    ".globl _probe_entry_stack@4\n"
    "_probe_entry_stack@4:\n"
    "  movl %esp, %eax\n"
    "  ret $4\n");
unsigned __stdcall probe_entry_stack(int unused);

static ListedExport* pending = NULL;
static unsigned probeEntryMark = 0;

/* Faults of the last probed call, as a bit set. */
enum {
  FAULT_STACK = 1,
  FAULT_REGISTERS = 2,
  FAULT_X87_CONTROL = 4,
  FAULT_SSE_CONTROL = 8,
  FAULT_X87_STACK = 16,
  FAULT_DIRECTION = 32 /* the direction flag must be clear on return */
};

static int probe_faults(int bytes, int result, char* detail, size_t size) {
  unsigned popped = probe_exit_esp - probe_call_esp;
  int topIn = (probe_sw_in >> 11) & 7, topOut = (probe_sw_out >> 11) & 7;
  int expectedTop = result == RESULT_DOUBLE ? ((topIn + 7) & 7) : topIn;
  int faults = 0;
  if (popped != (unsigned)bytes) faults |= FAULT_STACK;
  if (memcmp((const void*)probe_regs_in, (const void*)probe_regs_out, sizeof probe_regs_in) != 0)
    faults |= FAULT_REGISTERS;
  if (probe_cw_in != probe_cw_out) faults |= FAULT_X87_CONTROL;
  /* Bits 0-5 of MXCSR are sticky exception flags, which arithmetic may set. */
  if ((probe_mxcsr_in & ~0x3Fu) != (probe_mxcsr_out & ~0x3Fu)) faults |= FAULT_SSE_CONTROL;
  if (topOut != expectedTop) faults |= FAULT_X87_STACK;
  if (probe_flags_out & 0x400u) faults |= FAULT_DIRECTION;
  snprintf(detail, size,
           "popped %u of %d bytes; x87 control %04x -> %04x; MXCSR %08x -> %08x; x87 top %d -> %d",
           popped, bytes, probe_cw_in, probe_cw_out, probe_mxcsr_in, probe_mxcsr_out, topIn, topOut);
  return faults;
}

/* Restores the control state the probed callee found, whatever it left. */
static void probe_restore(void) {
  unsigned short cw = probe_cw_in;
  unsigned mxcsr = probe_mxcsr_in;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
  __asm__ volatile("cld");
}

static void settle_pending(void) {
  char detail[256];
  int faults;
  if (pending == NULL) return;
  if (probe_entry_esp == probeEntryMark) {
    fprintf(stderr, "%s: the probe was armed but never entered\n", pending->name);
    ++pending->faults;
    ++failures;
    pending = NULL;
    return;
  }
  faults = probe_faults(pending->bytes, pending->result, detail, sizeof detail);
  if (faults != 0) {
    fprintf(stderr, "%s: calling-convention fault (%s)\n", pending->name, detail);
    probe_restore();
    ++pending->faults;
    ++failures;
  }
  pending = NULL;
}

static void* probe_arm(ListedExport* entry, void* target) {
  settle_pending();
  pending = entry;
  probe_target = target;
  probe_listed_bytes = (unsigned)entry->bytes;
  probeEntryMark = probe_entry_esp = 0u;
  return (void*)probe_thunk;
}

/* The probe must see faults, not only their absence: callees that break the
 * convention in different ways are each reported. */
static double __cdecl pops_nothing(double a, double b) { return a + b; }
static double __stdcall adds(double a, double b) { return a + b; }
static int __stdcall changes_rounding(int x) {
  unsigned m;
  __asm__ volatile("stmxcsr %0" : "=m"(m));
  m ^= 0x6000u; /* rounding toward zero */
  __asm__ volatile("ldmxcsr %0" : : "m"(m));
  return x + 1;
}
static int __stdcall changes_precision(int x) {
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = (unsigned short)((cw & ~0x0300u) | 0x0000u); /* 24-bit precision */
  __asm__ volatile("fldcw %0" : : "m"(cw));
  return x + 2;
}

static int __stdcall sets_direction(int x) {
  __asm__ volatile("std");
  return x + 3;
}

static int probe_self_check(void) {
  static ListedExport probes[] = {
      {"probe", "pops_nothing", 16, RESULT_DOUBLE, 0, 0},
      {"probe", "changes_rounding", 4, RESULT_STATUS, 0, 0},
      {"probe", "changes_precision", 4, RESULT_STATUS, 0, 0},
      {"probe", "listed_as_status", 16, RESULT_STATUS, 0, 0},
      {"probe", "sets_direction", 4, RESULT_STATUS, 0, 0},
  };
  static const int expected[] = {FAULT_STACK, FAULT_SSE_CONTROL, FAULT_X87_CONTROL, FAULT_X87_STACK,
                                 FAULT_DIRECTION};
  double (__stdcall * asDouble)(double, double);
  int (__stdcall * asInt)(int);
  char detail[256];
  int ok = 1, i, got[5];
  double sum;
  int r1, r2, r3;
  asDouble = (double (__stdcall*)(double, double))probe_arm(&probes[0], (void*)pops_nothing);
  sum = asDouble(1.5, 2.25);
  pending = NULL;
  got[0] = probe_faults(probes[0].bytes, probes[0].result, detail, sizeof detail);
  asInt = (int (__stdcall*)(int))probe_arm(&probes[1], (void*)changes_rounding);
  r1 = asInt(1);
  pending = NULL;
  got[1] = probe_faults(probes[1].bytes, probes[1].result, detail, sizeof detail);
  probe_restore();
  asInt = (int (__stdcall*)(int))probe_arm(&probes[2], (void*)changes_precision);
  r2 = asInt(1);
  pending = NULL;
  got[2] = probe_faults(probes[2].bytes, probes[2].result, detail, sizeof detail);
  probe_restore();
  /* A double result leaves one value on the x87 stack; listed as a status
   * the callee should have left the stack as it found it. */
  asDouble = (double (__stdcall*)(double, double))probe_arm(&probes[3], (void*)adds);
  sum += asDouble(0.25, 0.0);
  pending = NULL;
  got[3] = probe_faults(probes[3].bytes, probes[3].result, detail, sizeof detail);
  asInt = (int (__stdcall*)(int))probe_arm(&probes[4], (void*)sets_direction);
  r3 = asInt(1);
  pending = NULL;
  got[4] = probe_faults(probes[4].bytes, probes[4].result, detail, sizeof detail);
  probe_restore();
  /* Every offset gives the callee the alignment it names. */
  {
    static ListedExport witness = {"probe", "probe_entry_stack", 4, RESULT_STATUS, 0, 0};
    unsigned saved = probe_stack_offset, offset;
    for (offset = 0; offset < 16; offset += 4) {
      unsigned (__stdcall * entry)(int);
      unsigned at;
      probe_stack_offset = offset;
      entry = (unsigned (__stdcall*)(int))probe_arm(&witness, (void*)probe_entry_stack);
      at = entry(0);
      pending = NULL;
      if (((at + 4u + offset) & 15u) != 0u) {
        fprintf(stderr, "probe self-check: stack offset %u gave a callee entry at %08x\n", offset, at);
        ok = 0;
      }
    }
    probe_stack_offset = saved;
  }
  for (i = 0; i < 5; ++i) {
    if (got[i] != expected[i]) {
      fprintf(stderr, "probe self-check: %s gave faults %d, expected %d\n", probes[i].name, got[i],
              expected[i]);
      ok = 0;
    }
  }
  if (sum != 4.0 || r1 != 2 || r2 != 3 || r3 != 4) {
    fprintf(stderr, "probe self-check: results changed by the probe\n");
    ok = 0;
  }
  return ok;
}
#endif /* FRAME_PROBE */

void* conformance_arm(const char* name) {
  ListedExport* entry = NULL;
  void* target;
  int i;
  for (i = 0; i < listedCount; ++i) {
    if (strcmp(listed[i].library, currentName) == 0 && strcmp(listed[i].name, name) == 0) {
      entry = &listed[i];
      break;
    }
  }
  if (entry == NULL) {
    fprintf(stderr, "%s is not in the export list of %s\n", name, currentName);
    exit(2);
  }
  target = find_export(current, name);
  if (target == NULL) {
    fprintf(stderr, "%s: export %s not found by name\n", currentName, name);
    exit(2);
  }
  ++entry->calls;
#if defined(FRAME_PROBE)
  return probe_arm(entry, target);
#else
  return target;
#endif
}

void put_double(const char* exportName, const char* label, double value) {
  printf("%s %s %.17g\n", exportName, label, value);
}

void put_int(const char* exportName, const char* label, int value) {
  printf("%s %s %d\n", exportName, label, value);
}

void put_vector(const char* exportName, const char* label, const double* v, int n) {
  int i;
  for (i = 0; i < n; ++i) printf("%s %s[%d] %.17g\n", exportName, label, i, v[i]);
}

void put_ints(const char* exportName, const char* label, const int* v, int n) {
  int i;
  for (i = 0; i < n; ++i) printf("%s %s[%d] %d\n", exportName, label, i, v[i]);
}

void fill_unwritten(double* v, int n) {
  int i;
  for (i = 0; i < n; ++i) v[i] = UNWRITTEN;
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    void (*cases)(void);
  } libraries[] = {
      {"entropia", cases_entropia},   {"fitmodels", cases_fitmodels}, {"lifefit", cases_lifefit},
      {"bellshape", cases_bellshape}, {"tallygrid", cases_tallygrid}, {"proxmap", cases_proxmap},
      {"statlibs_support", cases_statlibs_support},
  };
  const char* dir = argc > 1 ? argv[1] : ".";
  size_t l;
  int i, called = 0;
#if defined(FRAME_PROBE)
  if (!probe_self_check()) return 1;
  for (i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--x87-53") == 0) {
      unsigned short cw;
      __asm__ volatile("fnstcw %0" : "=m"(cw));
      cw = (unsigned short)((cw & ~0x0300u) | 0x0200u);
      __asm__ volatile("fldcw %0" : : "m"(cw));
    } else if (strncmp(argv[i], "--stack-offset=", 15) == 0) {
      probe_stack_offset = (unsigned)atoi(argv[i] + 15) & 12u;
    }
  }
#endif
  for (l = 0; l < sizeof libraries / sizeof libraries[0]; ++l) {
    currentName = libraries[l].name;
    current = open_library(dir, currentName);
    if (current == NULL) {
      fprintf(stderr, "cannot load %s from %s\n", currentName, dir);
      ++failures;
      continue;
    }
    libraries[l].cases();
    cases_by_role(currentName);
#if defined(FRAME_PROBE)
    settle_pending();
#endif
    fflush(stdout);
    close_library(current);
    current = NULL;
  }
  for (i = 0; i < listedCount; ++i) {
    if (listed[i].calls == 0) {
      fprintf(stderr, "%s: %s has no conformance case\n", listed[i].library, listed[i].name);
      ++failures;
    } else {
      ++called;
    }
#if defined(FRAME_PROBE)
    printf("frame %s %s calls=%d bytes=%d faults=%d\n", listed[i].library, listed[i].name,
           listed[i].calls, listed[i].bytes, listed[i].faults);
#endif
  }
  fprintf(stderr, "conformance: %d of %d exports called, %d failures\n", called, listedCount, failures);
  return failures == 0 ? 0 : 1;
}
