// The kernel's own elementary functions (elementary.h).
//
// Methods, all in double arithmetic with exact two-sum and Dekker products
// where a step must not round:
// - exp: x = (128 e + j) ln2/128 + r, |r| <= ln2/256 (Cody and Waite's
//   reduction with ln2/128 in two parts), e^x = 2^e 2^(j/128) e^r with
//   2^(j/128) tabulated as two doubles and e^r - 1 its Taylor polynomial;
//   the power of two applied in two halves, so that overflow and the
//   subnormal results come out of one rounding.
// - expm1: for |x| < 1/8, x + x^2/2 + x^3 Q(x), x^2/2 exact as two doubles
//   and Q the Taylor polynomial; otherwise the reduction of exp with the
//   subtraction of 1 carried exactly.
// - log: x = 2^e m, m in [3/4, 3/2), and ln x = e ln2 + ln T + ln(1 + r)
//   with T within 2^-7 of m from a table of 128 values, r = (m - T)/T
//   carried as two doubles, and ln(1 + r) from its Taylor series.
// - log1p: the Taylor series for |x| < 2^-7; otherwise log(u) + d/u with
//   u + d = 1 + x exactly.
// - sin, cos: x = k pi/2 + r, |r| <= pi/4, r as two doubles: Cody and Waite's
//   reduction with pi/2 in four parts for |x| < 2^20, beyond that Payne and
//   Hanek's, the product of x's integer significand with the bits of 2/pi
//   that matter, in 32-bit words; then the Taylor polynomials of sin and cos
//   on [-pi/4, pi/4] (degrees 17 and 18; truncation below 2^-62).
// - erfc: 1 - erf(x) from erf's Taylor series for |x| < 1/2; beyond,
//   e^(-x^2) F(x), F(x) = e^(x^2) erfc(x) a polynomial of degree 13 on each
//   of 42 intervals of [1/2, 28) (fitted at Chebyshev points by the tables'
//   generator, error below 2^-62 relative), e^(-x^2) from the reduction of
//   exp with x^2 exact as two doubles; erfc(-x) = 2 - erfc(x).
// - atan: atan(-x) = -atan(x), atan(x) = pi/2 - atan(1/x) for x >= 33/32,
//   atan(a) = atan(c) + atan((a - c)/(1 + a c)) with c = j/16 the nearest
//   sixteenth for a >= 1/32 (for a = 1/x the quotient (1 - c x)/(x + c)),
//   the quotient as two doubles, and the Taylor series of atan to degree 13
//   on |t| <= 1/32.
// All the polynomials are truncated Taylor series, whose coefficients are
// the rounded 1/n and 1/n!; the tables come from scripts/elementary_tables.py.
// Every result is rounded once at the end, after the leading part has been
// carried exactly, so that the error is half an ulp plus a small fraction of
// one (the sweep in tests/kernel/elementary_test.cpp measures it).
#include "kernel/elementary.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/elementary_core.h"

namespace kernel {

using namespace elementary;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t BitsOf(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

double FromBits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// 2^e for e in [-1022, 1023].
double PowerOfTwo(int e) { return FromBits(static_cast<std::uint64_t>(e + 1023) << 52); }

double Magnitude(double x) { return FromBits(BitsOf(x) & 0x7fffffffffffffffULL); }

// exp(x) rounds to 0 below -746.
constexpr double kExpSmallest = -746.0;

// The reduction of exp: k = round(x 128/ln2), x = k ln2/128 + r.
struct ExpReduction {
  int k;
  double r;
};

ExpReduction ReduceForExp(double x) {
  const double kd = (x * k128ByLn2 + kRoundingShift) - kRoundingShift;
  return {static_cast<int>(kd), ExpReduced(x, kd)};
}

// y 2^e for y in [1/2, 2) and e in [-1077, 1024], rounded once.
double Scale(double y, int e) {
  const int half = e / 2;
  return (y * PowerOfTwo(half)) * PowerOfTwo(e - half);
}

// (hi + lo) 2^e rounded once, also where the result is subnormal (hi + lo
// in [2^-8, 2], e in [-1100, 800]): in a domain scaled by 2^200 the
// subnormal grid is that of the binade [G, 2G), G = 2^-822, so G plus the
// scaled value, carried as two doubles, is rounded onto it by one addition.
double ScaleOnce(double hi, double lo, int e) {
  const double scale = PowerOfTwo(e + 200);
  const double g = 0x1p-822;
  double s, err;
  TwoSum(hi * scale, lo * scale, s, err);
  if (s >= g) return s * 0x1p-200;  // a normal result
  const double u = g + s;
  const double v = u + (((g - u) + s) + err);
  return (v - g) * 0x1p-200;
}

// ln x (+ extra, kWithExtra) for a positive normal x with bits u, times 2^-shift.
template <bool kWithExtra>
double LogOfNormal(std::uint64_t u, int shift, double extra) {
  const int j = static_cast<int>((u >> 45) & 127);
  const int high = j >> 6;  // m >= 3/2: m/2 and e + 1
  const int e = static_cast<int>(u >> 52) - 1023 + high - shift;
  const double m = FromBits((u & 0xfffffffffffffULL) | (static_cast<std::uint64_t>(1023 - high) << 52));
  const double* row = kLog[j];
  return LogScaled<kWithExtra>(m, row[0], row[1], static_cast<double>(e), row[2], row[3], extra);
}

// The argument of sin and cos as k pi/2 + hi + lo, |hi + lo| <= pi/4 + tiny,
// quadrant = k mod 4.
struct TrigReduction {
  int quadrant;
  double hi, lo;
};

// Cody and Waite for |x| < 2^20: k pi/2 = k (P0 + P1 + P2 + P3), the first
// three of 33 bits, so k Pi is exact for i < 3. x - k P0 is exact (the two
// are within a factor 2); each further part is subtracted with its rounding
// error kept, and where the result cancels deeply the subtractions are exact.
TrigReduction ReduceMedium(double x) {
  const double kd = (x * kTwoByPi + kRoundingShift) - kRoundingShift;
  const int k = static_cast<int>(kd);
  const double t = x - kd * kPiBy2Part[0];
  double a, e1, b, e2;
  TwoSum(t, -(kd * kPiBy2Part[1]), a, e1);
  TwoSum(a, -(kd * kPiBy2Part[2]), b, e2);
  const double rest = (e1 + e2) - kd * kPiBy2Part[3];
  double hi, lo;
  TwoSum(b, rest, hi, lo);
  return {k & 3, hi, lo};
}

// Bits [position, position + 64) of the little-endian number in 32-bit words.
std::uint64_t Bits64(const std::uint32_t* words, int position) {
  const int w = position / 32;
  const int shift = position % 32;
  const std::uint64_t low = (static_cast<std::uint64_t>(words[w + 1]) << 32) | words[w];
  if (shift == 0) return low;
  return (low >> shift) | (static_cast<std::uint64_t>(words[w + 2]) << (64 - shift));
}

// Payne and Hanek for finite |x| >= 2^20. x = M 2^E with M an integer below
// 2^53; x 2/pi mod 4 is M times the words of 2/pi from i0 on, the words
// before contributing multiples of 4 (E - 32 (i + 1) >= 2), and seven words
// leave a truncation below 2^-137. Of the product, the two bits above its
// binary point give the quadrant, the 128 below the fraction f, taken to
// [-1/2, 1/2); r = f pi/2, f to at least 66 significant bits (no double lies
// within 2^-62 of a multiple of pi/2 relative to its size, the fraction is
// never below 2^-62).
TrigReduction ReduceLarge(double x) {
  const std::uint64_t u = BitsOf(x);
  const int exponent = static_cast<int>((u >> 52) & 0x7ff) - 1075;
  const std::uint64_t significand = (u & 0xfffffffffffffULL) | (1ULL << 52);
  const int i0 = exponent >= 2 ? (exponent - 2) / 32 : 0;
  std::uint32_t w[7];
  for (int t = 0; t < 7; ++t) w[t] = kTwoByPiWords[i0 + 6 - t];
  std::uint32_t product[12] = {0};
  const std::uint32_t halves[2] = {static_cast<std::uint32_t>(significand),
                                   static_cast<std::uint32_t>(significand >> 32)};
  for (int h = 0; h < 2; ++h) {
    std::uint64_t carry = 0;
    for (int t = 0; t < 7; ++t) {
      const std::uint64_t current =
          static_cast<std::uint64_t>(w[t]) * halves[h] + product[t + h] + carry;
      product[t + h] = static_cast<std::uint32_t>(current);
      carry = current >> 32;
    }
    for (int t = 7 + h; t < 12 && carry != 0; ++t) {
      const std::uint64_t current = static_cast<std::uint64_t>(product[t]) + carry;
      product[t] = static_cast<std::uint32_t>(current);
      carry = current >> 32;
    }
  }
  const int point = 32 * (i0 + 7) - exponent;  // binary point of the product
  int quadrant = static_cast<int>(Bits64(product, point) & 3);
  std::uint64_t fHi = Bits64(product, point - 64);
  std::uint64_t fLo = Bits64(product, point - 128);
  bool negative = false;
  if (fHi >> 63) {  // f >= 1/2: f - 1, quadrant + 1
    quadrant = (quadrant + 1) & 3;
    negative = true;
    fLo = ~fLo + 1;
    fHi = ~fHi + (fLo == 0 ? 1 : 0);
  }
  double hi = 0.0, lo = 0.0;
  if (fHi != 0 || fLo != 0) {
    int zeros = 0;
    if (fHi == 0) {
      fHi = fLo;
      fLo = 0;
      zeros = 64;
    }
    const int lead = __builtin_clzll(fHi);
    if (lead > 0) {
      fHi = (fHi << lead) | (fLo >> (64 - lead));
      fLo <<= lead;
    }
    zeros += lead;
    // f = (fHi 2^64 + fLo) 2^(-128 - zeros), fHi's top bit set.
    const double top = static_cast<double>(fHi >> 11) * PowerOfTwo(-53 - zeros);
    const double next =
        static_cast<double>(((fHi & 0x7ff) << 42) | (fLo >> 22)) * PowerOfTwo(-106 - zeros);
    double p, e;
    TwoProduct(top, kPiBy2Hi, p, e);
    e += top * kPiBy2Lo + next * kPiBy2Hi;
    TwoSum(p, e, hi, lo);
  }
  if (negative) {
    hi = -hi;
    lo = -lo;
  }
  if (x < 0.0) {
    hi = -hi;
    lo = -lo;
    quadrant = (4 - quadrant) & 3;
  }
  return {quadrant, hi, lo};
}

double SinKernel(double hi, double lo) {
  double z, zl;
  TwoProduct(hi, hi, z, zl);
  return SinOfSquare<true>(hi, lo, z, zl);
}

double CosKernel(double hi, double lo) {
  double z, zl;
  TwoProduct(hi, hi, z, zl);
  return CosOfSquare<true>(hi, lo, z, zl);
}

// sin and cos of a reduced argument in the quadrant given, as Sin and Cos
// take them from the kernels.
void SinCosOfReduction(const TrigReduction& a, double& sine, double& cosine) {
  double z, zl;
  TwoProduct(a.hi, a.hi, z, zl);
  const double sk = SinOfSquare<true>(a.hi, a.lo, z, zl);
  const double ck = CosOfSquare<true>(a.hi, a.lo, z, zl);
  switch (a.quadrant) {
    case 0:
      sine = sk;
      cosine = ck;
      break;
    case 1:
      sine = ck;
      cosine = -sk;
      break;
    case 2:
      sine = -sk;
      cosine = -ck;
      break;
    default:
      sine = -ck;
      cosine = sk;
  }
}

// hi + lo = atan(c) + atan(t), c = j/16 (j >= 1), t = (nh + nl)/(dh + dl)
// with |t| <= 1/32: the quotient as two doubles (th from the reciprocal,
// within 2 ulps; tl from the exact residual nh - th dh), atan(t) - t from the
// series. atan(c) >= atan(1/16) > 2^-5 > |th|, so the fast two-sum is exact.
void AtanOfQuotient(int j, double nh, double nl, double dh, double dl, double& hi, double& lo) {
  const double inverse = 1.0 / dh;
  const double th = nh * inverse;
  double q1, q2;
  TwoProduct(th, dh, q1, q2);
  const double tl = ((((nh - q1) - q2) + nl) - th * dl) * inverse;
  double s, e;
  FastTwoSum(kAtan[j][0], th, s, e);
  hi = s;
  lo = e + ((kAtan[j][1] + tl) + AtanTail(th));
}

// a c = p + pl exactly for c = j/16 (5 significant bits: only a is split).
void ProductBySixteenth(double a, double c, double& p, double& pl) {
  double ah, al;
  Split(a, ah, al);
  p = a * c;
  pl = (ah * c - p) + al * c;
}

// hi + lo = atan(a) for 1/32 <= a < 33/32: with c the nearest sixteenth,
// atan(c) + atan((a - c)/(1 + a c)), a - c exact (a is within 1/32 of
// c >= 1/16).
void AtanParts(double a, double& hi, double& lo) {
  const int j = static_cast<int>(a * 16.0 + 0.5);
  const double c = j * 0.0625;
  double p, pl;
  ProductBySixteenth(a, c, p, pl);
  const double dh = 1.0 + p;
  const double dl = ((1.0 - dh) + p) + pl;
  AtanOfQuotient(j, a - c, 0.0, dh, dl, hi, lo);
}

// hi + lo = atan(1/x) for x >= 33/32: 1/x itself where it is below 1/32
// (its rounding is below 2^-58, a sixtieth of an ulp of the result), else
// with c the sixteenth nearest 1/x, atan(c) + atan((1 - c x)/(x + c)),
// 1 - c x exact as two doubles and x + c too. c x is in [2/3, 2] (c is
// within 1/32 of 1/x >= 1/32, and c = 1/16 below 3/32), so 1 - c x rounded is
// exact, and a multiple of the spacing of c x rounded, which is at least twice
// the rounding error of c x: the fast two-sum is exact, as it is for x + c,
// x > 1 > c.
void AtanOfReciprocalParts(double x, double& hi, double& lo) {
  const double y = 1.0 / x;
  if (y < 0.03125) {
    hi = y;
    lo = AtanTail(y);
    return;
  }
  const int j = static_cast<int>(y * 16.0 + 0.5);
  const double c = j * 0.0625;
  double p, pl;
  ProductBySixteenth(x, c, p, pl);
  double nh, nl, dh, dl;
  FastTwoSum(1.0 - p, -pl, nh, nl);
  FastTwoSum(x, c, dh, dl);
  AtanOfQuotient(j, nh, nl, dh, dl, hi, lo);
}

// e^(-x^2) = 2^e (hi + lo) to about 2^-60 relative, for 1/2 <= x <= 28:
// x^2 = s + sl exactly, e^(-s) from the reduction of exp, and
// e^(-s - sl) = e^(-s) (1 - sl) (sl below 2^-44).
void ExpOfMinusSquare(double x, int& e, double& hi, double& lo) {
  double s, sl;
  TwoProduct(x, x, s, sl);
  const ExpReduction a = ReduceForExp(-s);
  const int j = a.k & 127;
  e = (a.k - j) / 128;
  const double p = ExpMinusOne(a.r);
  hi = kExp2[j][0];
  lo = kExp2[j][1] + kExp2[j][0] * ((p - sl) - p * sl);
}

// erfc(x) = 1 - erf(x) for |x| < 1/2: erf(x) = (2/sqrt pi)(x - x^3/3 +
// x^5 P(x^2)), P the Taylor series to degree 26 in x, x^3/3 and the factor
// carried as two doubles, so that 1 - erf is rounded once.
double ErfcNearZero(double x) {
  double z, zl, c, cl, t, tl;
  TwoProduct(x, x, z, zl);
  TwoProduct(x, z, c, cl);
  cl += x * zl;  // x^3 = c + cl
  TwoProduct(c, kThirdHi, t, tl);
  tl += c * kThirdLo + cl * kThirdHi;  // x^3/3 = t + tl
  // (-1)^n / (n! (2n + 1)), n = 13 down to 2.
  double poly = z * (-1.0 / 168129561600.0) + 1.0 / 11975040000.0;
  poly = poly * z - 1.0 / 918086400.0;
  poly = poly * z + 1.0 / 76204800.0;
  poly = poly * z - 1.0 / 6894720.0;
  poly = poly * z + 1.0 / 685440.0;
  poly = poly * z - 1.0 / 75600.0;
  poly = poly * z + 1.0 / 9360.0;
  poly = poly * z - 1.0 / 1320.0;
  poly = poly * z + 1.0 / 216.0;
  poly = poly * z - 1.0 / 42.0;
  poly = poly * z + 1.0 / 10.0;
  double s, se;
  TwoSum(x, -t, s, se);
  const double sl = se + (c * (z * poly) - tl);
  double p, pl;
  TwoProduct(kTwoByRootPiHi, s, p, pl);
  pl += kTwoByRootPiHi * sl + kTwoByRootPiLo * s;
  double u, ul;
  TwoSum(1.0, -p, u, ul);
  return u + (ul - pl);
}

// erfc(x) = 2^e (hi + lo) for 1/2 <= x < 28: e^(-x^2) times F(x) =
// e^(x^2) erfc(x) from the table's polynomial on x's interval, its constant
// term carried as two doubles.
void ErfcParts(double x, int& e, double& hi, double& lo) {
  int i;
  double m;
  if (x < 4.0) {
    i = static_cast<int>((x - 0.5) * 4.0);
    m = 0.625 + 0.25 * i;
  } else if (x < 8.0) {
    i = 14 + static_cast<int>((x - 4.0) * 2.0);
    m = 4.25 + 0.5 * (i - 14);
  } else {
    i = 22 + static_cast<int>(x - 8.0);
    m = 8.5 + (i - 22);
  }
  const double t = x - m;  // exact: x is within a factor 2 of m
  const double* row = kErfcx[i];
  // q = row[2] + t row[3] + ... + t^12 row[14] by Estrin's scheme.
  const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
  const double q01 = row[2] + t * row[3], q23 = row[4] + t * row[5], q45 = row[6] + t * row[7];
  const double q67 = row[8] + t * row[9], q89 = row[10] + t * row[11];
  const double q1011 = row[12] + t * row[13];
  const double q0 = (q01 + t2 * q23) + t4 * (q45 + t2 * q67);
  const double q1 = (q89 + t2 * q1011) + t4 * row[14];
  const double q = q0 + t8 * q1;
  const double fh = row[0];
  const double fl = row[1] + t * q;
  double eh, el;
  ExpOfMinusSquare(x, e, eh, el);
  double p, pl;
  TwoProduct(eh, fh, p, pl);
  hi = p;
  lo = pl + ((eh * fl + el * fh) + el * fl);
}

}  // namespace

double Exp(double x) {
  if (!(x == x)) return x + x;
  if (x > kExpLargest) return kInfinity;
  if (x < kExpSmallest) return 0.0;
  const ExpReduction a = ReduceForExp(x);
  const int j = a.k & 127;
  const int e = (a.k - j) / 128;
  if (e > -1022) {
    const double y = ExpScaled(a.r, kExp2[j][0], kExp2[j][1]);
    return e < 1024 ? y * PowerOfTwo(e) : Scale(y, e);  // the same bits where both apply
  }
  return ScaleOnce(kExp2[j][0], kExp2[j][1] + kExp2[j][0] * ExpMinusOne(a.r), e);
}

double Expm1(double x) {
  if (!(x == x)) return x + x;
  if (x > 700.0) return Exp(x);  // e^x - 1 rounds as e^x
  if (x < -40.0) return -1.0;    // e^x below 2^-57
  const double ax = Magnitude(x);
  if (ax < 0x1p-54) return x;
  if (ax < 0.125) {
    double h, hl;
    TwoProduct(x, x, h, hl);
    h *= 0.5;
    hl *= 0.5;
    double poly = x * (1.0 / 479001600.0) + 1.0 / 39916800.0;
    poly = poly * x + 1.0 / 3628800.0;
    poly = poly * x + 1.0 / 362880.0;
    poly = poly * x + 1.0 / 40320.0;
    poly = poly * x + 1.0 / 5040.0;
    poly = poly * x + 1.0 / 720.0;
    poly = poly * x + 1.0 / 120.0;
    poly = poly * x + 1.0 / 24.0;
    poly = poly * x + 1.0 / 6.0;
    double s, t;
    TwoSum(x, h, s, t);
    return s + ((t + hl) + ((x * x) * x) * poly);
  }
  const ExpReduction a = ReduceForExp(x);
  const int j = a.k & 127;
  const double scale = PowerOfTwo((a.k - j) / 128);
  const double r = a.r;
  const double p = ExpMinusOne(r);
  const double u = kExp2[j][0] * scale;
  const double v = (kExp2[j][1] + kExp2[j][0] * p) * scale;
  double s, t;
  TwoSum(u, -1.0, s, t);
  return s + (t + v);
}

double Log(double x) {
  const std::uint64_t u = BitsOf(x);
  if (u - 0x0010000000000000ULL < 0x7fe0000000000000ULL) return LogOfNormal<false>(u, 0, 0.0);  // normal, > 0
  if (!(x > 0.0)) return x == 0.0 ? -kInfinity : (x == x ? kNaN : x + x);
  if (x == kInfinity) return x;
  return LogOfNormal<false>(BitsOf(x * 0x1p54), 54, 0.0);  // subnormal
}

double Log1p(double x) {
  if (!(x > -1.0)) return x == -1.0 ? -kInfinity : (x == x ? kNaN : x + x);
  if (x == kInfinity) return x;
  const double ax = Magnitude(x);
  if (ax < 0x1p-60) return x;
  if (ax < 0x1p-7) return x + LogTail(x);
  double u, d;
  TwoSum(1.0, x, u, d);
  return LogOfNormal<true>(BitsOf(u), 0, d / u);
}

double Sin(double x) {
  const double ax = Magnitude(x);
  if (ax < 0x1p-26) return x;
  if (ax <= kTrigUnreduced) {
    double z, zl;
    TwoProduct(x, x, z, zl);
    return SinOfSquare<false>(x, 0.0, z, zl);
  }
  if (x - x != 0.0) return x - x;  // NaN, or NaN from an infinity
  const TrigReduction a = ax < 0x1p20 ? ReduceMedium(x) : ReduceLarge(x);
  switch (a.quadrant) {
    case 0:
      return SinKernel(a.hi, a.lo);
    case 1:
      return CosKernel(a.hi, a.lo);
    case 2:
      return -SinKernel(a.hi, a.lo);
    default:
      return -CosKernel(a.hi, a.lo);
  }
}

double Cos(double x) {
  const double ax = Magnitude(x);
  if (ax <= kTrigUnreduced) {
    double z, zl;
    TwoProduct(x, x, z, zl);
    return CosOfSquare<false>(x, 0.0, z, zl);
  }
  if (x - x != 0.0) return x - x;
  const TrigReduction a = ax < 0x1p20 ? ReduceMedium(x) : ReduceLarge(x);
  switch (a.quadrant) {
    case 0:
      return CosKernel(a.hi, a.lo);
    case 1:
      return -SinKernel(a.hi, a.lo);
    case 2:
      return -CosKernel(a.hi, a.lo);
    default:
      return SinKernel(a.hi, a.lo);
  }
}

void SinCos(double x, double* sine, double* cosine) { SinCosInline(x, sine, cosine); }

namespace elementary {

void SinCosBeyondQuarterPi(double x, double* sine, double* cosine) {
  if (x - x != 0.0) {
    *sine = *cosine = x - x;
    return;
  }
  SinCosOfReduction(Magnitude(x) < 0x1p20 ? ReduceMedium(x) : ReduceLarge(x), *sine, *cosine);
}

double AtanBeyondSeries(double x) {
  if (!(x == x)) return x + x;
  const double ax = Magnitude(x);
  double hi, lo, result;
  if (ax >= 1.03125) {
    AtanOfReciprocalParts(ax, hi, lo);
    double s, t;
    FastTwoSum(kPiBy2Hi, -hi, s, t);  // atan(1/x) < pi/4
    result = s + ((t + kPiBy2Lo) - lo);
  } else {
    AtanParts(ax, hi, lo);
    result = hi + lo;
  }
  return x < 0.0 ? -result : result;
}

}  // namespace elementary

double Atan(double x) { return AtanInline(x); }

double Erfc(double x) {
  if (!(x == x)) return x + x;
  if (x > -0.5 && x < 0.5) return ErfcNearZero(x);
  if (x >= 27.3) return 0.0;  // erfc(27.3) is below 2^-1075
  if (x <= -6.0) return 2.0;  // 2 - erfc(6) rounds to 2
  int e;
  double hi, lo;
  ErfcParts(x < 0.0 ? -x : x, e, hi, lo);
  // hi + lo >= 2^-7 (e^(x^2) erfc(x) >= 0.02 below 28, times 2^(j/128) >= 1):
  // from e = -1014 up the result is normal and one product scales it.
  if (x > 0.0) return e >= -1014 ? (hi + lo) * PowerOfTwo(e) : ScaleOnce(hi, lo, e);
  const double scale = PowerOfTwo(e);
  double u, ul;
  TwoSum(2.0, -(hi * scale), u, ul);  // erfc(x) = 2 - erfc(-x)
  return u + (ul - lo * scale);
}

}  // namespace kernel
