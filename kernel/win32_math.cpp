// Mathematical functions of the 32-bit Windows DLLs, independent of the
// host's x87 precision setting.
//
// MinGW-w64's exp, log, pow, the trigonometric functions and the C runtime's
// atan evaluate on the x87 unit, whose precision-control field belongs to
// the calling thread: a host built to run with 53-bit x87 precision (the
// setting of most Windows compilers' runtimes) would change their last bits,
// and so the procedures' results, against those under the MinGW runtime's
// 64-bit setting. The DLLs link these functions with --wrap: each call here
// switches the x87 unit to 64-bit precision, leaves rounding and exception
// masks as the caller set them, and restores the caller's control word before
// returning. Arithmetic of the procedures themselves is SSE2 and unaffected.
#if defined(_WIN32) && defined(__i386__)

namespace {

class ExtendedPrecision {
 public:
  ExtendedPrecision() noexcept {
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    unsigned short wanted = static_cast<unsigned short>(saved_ | 0x0300u);
    changed_ = wanted != saved_;
    if (changed_) __asm__ volatile("fldcw %0" : : "m"(wanted));
  }
  ~ExtendedPrecision() {
    if (changed_) __asm__ volatile("fldcw %0" : : "m"(saved_));
  }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  unsigned short saved_;
  bool changed_;
};

}  // namespace

#define STATLIBS_X87_UNARY(name)                       \
  double __real_##name(double);                        \
  double __wrap_##name(double x) {                     \
    ExtendedPrecision precision;                       \
    return __real_##name(x);                           \
  }
#define STATLIBS_X87_BINARY(name)                      \
  double __real_##name(double, double);                \
  double __wrap_##name(double x, double y) {           \
    ExtendedPrecision precision;                       \
    return __real_##name(x, y);                        \
  }

extern "C" {
STATLIBS_X87_UNARY(exp)
STATLIBS_X87_UNARY(log)
STATLIBS_X87_UNARY(sin)
STATLIBS_X87_UNARY(cos)
STATLIBS_X87_UNARY(atan)
STATLIBS_X87_BINARY(pow)
STATLIBS_X87_BINARY(atan2)
void __real_sincos(double, double*, double*);
void __wrap_sincos(double x, double* s, double* c) {
  ExtendedPrecision precision;
  __real_sincos(x, s, c);
}
}

#endif
