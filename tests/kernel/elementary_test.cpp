// The kernel's elementary functions: C's special values everywhere, and on
// x86-64 Linux a sweep of one to two million arguments per function against the
// C library's long double functions (64-bit significand; the GNU C library
// documents their error as at most a few units of the long double's last
// place, 2^-61 relative, a few thousandths of a double's ulp). The sweep
// reports the largest error in units of the double's last place at the exact
// value and fails above 1.
#include "kernel/elementary.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "oracles/elementary.h"

namespace {

using namespace kernel;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPiBy2 = 1.5707963267948966;  // nearest double to pi/2

struct Special {
  const char* name;
  double (*f)(double);
  double x, expected;
};

bool SameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Finite expected values: mpmath at 200 bits rounded to double, e.g.
// float(mpmath.exp(float.fromhex('0x1.62e42fefa39efp+9'))).hex(),
// float(-1074 * mpmath.log(2)).hex(), float(mpmath.sin(mpf(10)**22)),
// float(mpmath.erfc(27)).hex().
TEST(Elementary, SpecialValuesAsInC) {
  const double min = std::numeric_limits<double>::denorm_min();
  const Special cases[] = {
      {"exp", Exp, 0.0, 1.0},           {"exp", Exp, -0.0, 1.0},
      {"exp", Exp, kInf, kInf},         {"exp", Exp, -kInf, 0.0},
      {"exp", Exp, kNaN, kNaN},         {"exp", Exp, 1.0, 2.7182818284590451},
      {"exp", Exp, 710.0, kInf},        {"exp", Exp, -746.0, 0.0},
      {"exp", Exp, 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},  // e^709.78..., last finite
      {"exp", Exp, 0x1.62e42fefa39f0p+9, kInf},
      {"exp", Exp, -0x1.74385446d71c3p+9, min},  // -1074 ln 2: e^x = 2^-1074
      {"exp", Exp, min, 1.0},
      {"expm1", Expm1, -0.0, -0.0},     {"expm1", Expm1, 0.0, 0.0},
      {"expm1", Expm1, kInf, kInf},     {"expm1", Expm1, -kInf, -1.0},
      {"expm1", Expm1, kNaN, kNaN},     {"expm1", Expm1, min, min},
      {"expm1", Expm1, 710.0, kInf},    {"expm1", Expm1, -40.0, -1.0},
      {"log", Log, 1.0, 0.0},           {"log", Log, 0.0, -kInf},
      {"log", Log, -0.0, -kInf},        {"log", Log, -1.0, kNaN},
      {"log", Log, -kInf, kNaN},        {"log", Log, kInf, kInf},
      {"log", Log, kNaN, kNaN},         {"log", Log, 2.0, 0.69314718055994531},
      {"log", Log, min, -744.44007192138122},  // -1074 ln 2
      {"log", Log, DBL_MAX, 709.78271289338397},
      {"log1p", Log1p, 0.0, 0.0},       {"log1p", Log1p, -0.0, -0.0},
      {"log1p", Log1p, -1.0, -kInf},    {"log1p", Log1p, -2.0, kNaN},
      {"log1p", Log1p, kInf, kInf},     {"log1p", Log1p, kNaN, kNaN},
      {"log1p", Log1p, min, min},       {"log1p", Log1p, 1.0, 0.69314718055994531},
      {"sin", Sin, 0.0, 0.0},           {"sin", Sin, -0.0, -0.0},
      {"sin", Sin, kInf, kNaN},         {"sin", Sin, -kInf, kNaN},
      {"sin", Sin, kNaN, kNaN},         {"sin", Sin, -min, -min},
      {"cos", Cos, 0.0, 1.0},           {"cos", Cos, -0.0, 1.0},
      {"cos", Cos, kInf, kNaN},         {"cos", Cos, kNaN, kNaN},
      {"atan", Atan, 0.0, 0.0},         {"atan", Atan, -0.0, -0.0},
      {"atan", Atan, kInf, kPiBy2},     {"atan", Atan, -kInf, -kPiBy2},
      {"atan", Atan, kNaN, kNaN},       {"atan", Atan, 1.0, 0.78539816339744828},
      {"atan", Atan, -min, -min},       {"atan", Atan, DBL_MAX, kPiBy2},
      {"erfc", Erfc, 0.0, 1.0},         {"erfc", Erfc, -0.0, 1.0},
      {"erfc", Erfc, kInf, 0.0},        {"erfc", Erfc, -kInf, 2.0},
      {"erfc", Erfc, kNaN, kNaN},       {"erfc", Erfc, 28.0, 0.0},
      {"erfc", Erfc, -6.0, 2.0},        {"erfc", Erfc, 1.0, 0.15729920705028513},
      {"erfc", Erfc, 27.0, 0x0.0000000019e0fp-1022},  // subnormal
  };
  for (const Special& c : cases) {
    EXPECT_TRUE(SameValue(c.f(c.x), c.expected))
        << c.name << "(" << c.x << ") = " << c.f(c.x) << ", expected " << c.expected;
  }
}

// sin and cos of multiples of pi/2 and of the double nearest pi, whose
// distance from pi is known: sin(x) = pi - x to well within an ulp.
TEST(Elementary, NearMultiplesOfHalfPi) {
  const double pi = 3.141592653589793;           // below pi by 1.2246467991473532e-16
  EXPECT_EQ(Sin(pi), 1.2246467991473532e-16);   // sin(pi - d) = d - d^3/6
  EXPECT_EQ(Cos(pi), -1.0);
  EXPECT_EQ(Sin(kPiBy2), 1.0);
  EXPECT_EQ(Cos(kPiBy2), 6.123233995736766e-17);  // pi/2 - kPiBy2
  // The double nearest 1e22 (an integer, exact): sin(1e22) = -0.8522008497671888
  // (a classic check of the reduction of huge arguments).
  EXPECT_EQ(Sin(1e22), -0.8522008497671888);
}

// SinCos against Sin and Cos, bit for bit: the special values, arguments
// dense at the bound of the unreduced range (pi/4), at sin's own shortcut
// (2^-26), at the change of reduction (2^20) and at multiples of pi/4 (the
// quadrants' edges), and random bits over every exponent.
TEST(Elementary, SinCosGivesTheBitsOfSinAndCos) {
  std::vector<double> x = {0.0, -0.0, kInf, -kInf, kNaN, -kNaN, 5e-324, -5e-324, 0x1p-1022,
                           DBL_MAX, -DBL_MAX, 1e22, -1e22};
  const auto around = [&](double b, int width) {
    double up = b, down = b;
    x.push_back(b);
    for (int i = 0; i < width; ++i) {
      x.push_back(up = std::nextafter(up, kInf));
      x.push_back(down = std::nextafter(down, -kInf));
    }
  };
  for (double b : {0.78539816339744828, 0x1p-26, 0x1p20})
    for (double sign : {1.0, -1.0}) around(sign * b, 3000);
  const long double quarterPi = 0.785398163397448309615660845819875721L;
  for (int k = -4000; k <= 4000; ++k) around(static_cast<double>(k * quarterPi), 2);
  std::mt19937_64 random(2026);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(v);
    x.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * 1.6 - 0.8);  // within pi/4 mostly
  }
  for (double v : x) {
    double sine, cosine;
    SinCos(v, &sine, &cosine);
    ASSERT_TRUE(SameValue(sine, Sin(v))) << std::hexfloat << "sin " << v << ": " << sine << " vs " << Sin(v);
    ASSERT_TRUE(SameValue(cosine, Cos(v))) << std::hexfloat << "cos " << v << ": " << cosine << " vs " << Cos(v);
  }
}

// Log, Atan, and Sin, Cos and SinCos within pi/4 against their plain
// formulation (oracles/elementary.h), bit for bit: the fast two-sums, the
// zero terms left out and atan's series on x itself must not change a bit.
// Arguments dense at atan's branch points (2^-27, the sixteenths' interval
// ends (2j + 1)/32 and their reciprocals, 32), at sin's shortcut and pi/4, at
// log's table intervals 1 + j/128 in several binades, around 1, subnormal, and
// random bits.
TEST(Elementary, FastStepsGiveThePlainFormulationsBits) {
  std::vector<double> x = {0.0, -0.0, 5e-324, 0x1p-1022, DBL_MAX, -DBL_MAX, 1.0, kInf, -kInf};
  const auto around = [&](double b, int width) {
    double up = b, down = b;
    x.push_back(b);
    for (int i = 0; i < width; ++i) {
      x.push_back(up = std::nextafter(up, kInf));
      x.push_back(down = std::nextafter(down, -kInf));
    }
  };
  for (double sign : {1.0, -1.0}) {
    for (double b : {0x1p-27, 0x1p-26, 0.78539816339744828, 32.0}) around(sign * b, 2000);
    for (int j = 0; j <= 17; ++j) {
      around(sign * (2 * j + 1) / 32.0, 300);
      around(sign * 32.0 / (2 * j + 1), 300);
    }
  }
  for (int j = 0; j <= 128; ++j)
    for (int e : {-1, 0, 1, -1030}) around(std::ldexp(1.0 + j / 128.0, e), 40);
  std::mt19937_64 random(261);
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(v);
    x.push_back(std::ldexp(static_cast<double>(bits >> 11), -53 - static_cast<int>(bits & 31)));
  }
  for (double v : x) {
    if (std::isnan(v)) continue;
    const double a = std::fabs(v);
    ASSERT_TRUE(SameValue(Atan(v), oracle::elementary::Atan(v))) << std::hexfloat << "atan " << v;
    if (v > 0.0 && a <= DBL_MAX) {
      ASSERT_TRUE(SameValue(Log(v), oracle::elementary::Log(v))) << std::hexfloat << "log " << v;
    }
    if (a <= 0.78539816339744828) {
      double sine, cosine;
      SinCos(v, &sine, &cosine);
      const double s = oracle::elementary::SinNearZero(v), c = oracle::elementary::CosNearZero(v);
      ASSERT_TRUE(SameValue(Sin(v), s) && SameValue(sine, s)) << std::hexfloat << "sin " << v;
      ASSERT_TRUE(SameValue(Cos(v), c) && SameValue(cosine, c)) << std::hexfloat << "cos " << v;
    }
  }
}

#if defined(__x86_64__) && defined(__GLIBC__) && LDBL_MANT_DIG == 64
#define ELEMENTARY_SWEEP 1
#endif

#ifdef ELEMENTARY_SWEEP

// Error of y against the reference v in units of the last place of a double
// at v (the subnormal spacing below 2^-1022).
double UlpError(double y, long double v) {
  if (std::isnan(v)) return std::isnan(y) ? 0.0 : kInf;
  if (std::isinf(v)) {
    // Overflow: a result at DBL_MAX is one rounding away.
    if (y == static_cast<double>(v)) return 0.0;
    return std::fabs(y) == DBL_MAX ? 0.5 : kInf;
  }
  int e;
  std::frexp(static_cast<double>(v), &e);  // |v| in [2^(e-1), 2^e)
  const long double av = std::fabs(v);
  if (av != 0 && av < std::ldexp(1.0L, e - 1)) --e;  // v just below a power of 2
  const int ulpExponent = std::max(e - 53, -1074);
  if (std::isinf(y)) return av > DBL_MAX ? 0.5 : kInf;
  return static_cast<double>(std::fabs(static_cast<long double>(y) - v) /
                             std::ldexp(1.0L, ulpExponent));
}

struct Sweep {
  double worst = 0.0;
  double at = 0.0;
  long count = 0;
};

void Check(Sweep& s, double (*f)(double), long double (*ref)(long double), double x) {
  const double e = UlpError(f(x), ref(static_cast<long double>(x)));
  ++s.count;
  if (!(e <= s.worst)) {
    s.worst = e;
    s.at = x;
  }
}

std::mt19937_64& Random() {
  static std::mt19937_64 generator(20270102);
  return generator;
}

double Uniform(double a, double b) {
  return std::uniform_real_distribution<double>(a, b)(Random());
}

// A double with uniformly random bits between the exponents given (both
// signs when `sign`).
double RandomBits(int lowExponent, int highExponent, bool sign) {
  const std::uint64_t r = Random()();
  const int exponent = lowExponent + static_cast<int>(r % (highExponent - lowExponent + 1));
  const std::uint64_t mantissa = (r >> 12) & 0xfffffffffffffULL;
  std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) | mantissa;
  if (sign && (Random()() & 1)) bits |= 1ULL << 63;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// x and its neighbours up to `width` ulps away on either side.
template <class Visit>
void Around(double x, int width, Visit visit) {
  double up = x, down = x;
  visit(x);
  for (int i = 0; i < width; ++i) {
    up = std::nextafter(up, kInf);
    down = std::nextafter(down, -kInf);
    visit(up);
    visit(down);
  }
}

struct Function {
  const char* name;
  double (*f)(double);
  long double (*ref)(long double);
  std::function<void(const std::function<void(double)>&)> arguments;
};

long double RefExp(long double x) { return expl(x); }
long double RefExpm1(long double x) { return expm1l(x); }
long double RefLog(long double x) { return logl(x); }
long double RefLog1p(long double x) { return log1pl(x); }
long double RefSin(long double x) { return sinl(x); }
long double RefCos(long double x) { return cosl(x); }
long double RefAtan(long double x) { return atanl(x); }
long double RefErfc(long double x) { return erfcl(x); }

const long double kLn2 = 0.693147180559945309417232121458176568L;
const long double kPiBy2L = 1.57079632679489661923132169163975144L;

void ExpArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 1000000; ++i) visit(Uniform(-746.0, 710.0));
  for (int i = 0; i < 400000; ++i) visit(RandomBits(-60, -1, true));
  // Midpoints between reduction points k ln2/128, where the rounding of k
  // changes, and the points themselves.
  for (int k = -137500; k <= 131072; k += 7) {
    Around(static_cast<double>((k + 0.5L) * kLn2 / 128), 1, visit);
    visit(static_cast<double>(k * kLn2 / 128));
  }
  // Thresholds: overflow, the subnormal results, underflow to 0.
  Around(0x1.62e42fefa39efp+9, 2000, visit);
  Around(-1075 * static_cast<double>(kLn2), 2000, visit);
  for (int i = 0; i < 200000; ++i) visit(Uniform(-745.2, -708.0));
}

void Expm1Arguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 800000; ++i) visit(Uniform(-41.0, 710.0));
  for (int i = 0; i < 800000; ++i) visit(RandomBits(-60, 1, true));
  for (double b : {0.125, -0.125, 700.0, -40.0}) Around(b, 5000, visit);
  for (int k = -7400; k <= 131072; k += 3) Around(static_cast<double>((k + 0.5L) * kLn2 / 128), 1, visit);
}

void LogArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 1000000; ++i) visit(RandomBits(-1022, 1023, false));
  for (int i = 0; i < 300000; ++i) {
    const double d = RandomBits(-60, -1, true);
    visit(1.0 + d);
  }
  // The table's interval ends 1 + j/128 (and 3/2), near 1, in several binades.
  for (int j = 0; j <= 128; ++j) {
    for (int e : {-1, 0, 1, 5, -300}) Around(std::ldexp(1.0 + j / 128.0, e), 300, visit);
  }
  for (int i = 0; i < 200000; ++i) visit(RandomBits(-1023, -1023, false) * Uniform(0.0, 1.0));  // subnormal
}

void Log1pArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 800000; ++i) visit(RandomBits(-70, 1023, false));
  for (int i = 0; i < 800000; ++i) visit(-RandomBits(-70, -1, false));
  for (int i = 0; i < 100000; ++i) visit(-1.0 + RandomBits(-53, -2, false));
  for (double b : {0x1p-7, -0x1p-7, 1.0, -0.5}) Around(b, 5000, visit);
}

void SinCosArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 600000; ++i) visit(Uniform(-10.0, 10.0));
  for (int i = 0; i < 300000; ++i) visit(RandomBits(-40, 0, true));
  for (int i = 0; i < 300000; ++i) visit(RandomBits(1, 1023, true));
  // Doubles nearest the multiples of pi/2 (up to 2^22, past the change of
  // reduction at 2^20) and of pi/4.
  for (int k = 1; k < 700000; k += 3) {
    Around(static_cast<double>(k * kPiBy2L), 1, visit);
    visit(static_cast<double>((k + 0.5L) * kPiBy2L));
  }
  for (long k = 2670000; k < 2680000; ++k) visit(static_cast<double>(k * kPiBy2L));
  for (double b : {0.78539816339744828, 0x1p20, -0x1p20, 0x1p-26}) Around(b, 2000, visit);
}

void AtanArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 1000000; ++i) visit(RandomBits(-30, 1023, true));
  for (int i = 0; i < 500000; ++i) visit(Uniform(-3.0, 3.0));
  // The ends of the sixteenths' intervals, (2j + 1)/32, and of the
  // reciprocal's.
  for (int j = 0; j <= 17; ++j) {
    const double b = (2 * j + 1) / 32.0;
    Around(b, 3000, visit);
    Around(1.0 / b, 3000, visit);
  }
}

void ErfcArguments(const std::function<void(double)>& visit) {
  for (int i = 0; i < 1000000; ++i) visit(Uniform(-6.5, 27.5));
  for (int i = 0; i < 300000; ++i) visit(RandomBits(-60, -2, true));
  for (int i = 0; i < 200000; ++i) visit(Uniform(26.0, 27.3));  // subnormal results
  // The ends of the polynomials' intervals and of the branches.
  for (int i = 2; i <= 16; ++i) Around(i / 4.0, 3000, visit);
  for (int i = 9; i <= 16; ++i) Around(i / 2.0, 3000, visit);
  for (int i = 9; i <= 28; ++i) Around(i, 3000, visit);
  for (double b : {-0.5, -6.0, 27.3}) Around(b, 3000, visit);
}

TEST(Elementary, WithinOneUlpOverTheDomain) {
  const Function functions[] = {
      {"exp", Exp, RefExp, ExpArguments},
      {"expm1", Expm1, RefExpm1, Expm1Arguments},
      {"log", Log, RefLog, LogArguments},
      {"log1p", Log1p, RefLog1p, Log1pArguments},
      {"sin", Sin, RefSin, SinCosArguments},
      {"cos", Cos, RefCos, SinCosArguments},
      {"atan", Atan, RefAtan, AtanArguments},
      {"erfc", Erfc, RefErfc, ErfcArguments},
  };
  for (const Function& fn : functions) {
    Sweep s;
    fn.arguments([&](double x) { Check(s, fn.f, fn.ref, x); });
    std::printf("%-6s %9ld arguments, largest error %.3f ulp at %a\n", fn.name, s.count, s.worst,
                s.at);
    EXPECT_LT(s.worst, 1.0) << fn.name << " at " << s.at;
  }
}

#endif

}  // namespace
