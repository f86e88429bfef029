// Plain transcriptions of the kernel's log, atan, sin and cos near 0 as first
// written: every two-sum in Knuth's general form, log's correction added
// even when it is 0, sin's and cos's low part carried even when it is 0, atan
// on |x| with the sign put back at the end. The kernel's functions are held
// against them bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/elementary_core.h"
#include "kernel/elementary_tables.h"

namespace oracle {
namespace elementary {

using kernel::elementary::Split;
using kernel::elementary::TwoProduct;
using kernel::elementary::TwoSum;

// ln x for a positive normal x, or a subnormal one scaled by 2^54 (shift 54):
// 2^e m with m in [3/4, 3/2), ln T from the table, ln(1 + r) from the series.
inline double LogOfNormal(double x, int shift) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  const int j = static_cast<int>((u >> 45) & 127);
  const int high = j >> 6;
  const double e = static_cast<int>(u >> 52) - 1023 + high - shift;
  const std::uint64_t mu = (u & 0xfffffffffffffULL) | (static_cast<std::uint64_t>(1023 - high) << 52);
  double m;
  std::memcpy(&m, &mu, sizeof m);
  const double* row = kernel::elementary::kLog[j];
  const double T = row[0], c = row[1], lHi = row[2], lLo = row[3], extra = 0.0;
  const double d = m - T;
  const double rh = (d * c + 1.5) - 1.5;
  const double rl = (d - rh * T) * c;
  const double a = e * kernel::elementary::kLn2Hi + lHi;
  const double s = a + rh;
  const double t = (a - s) + rh;
  const double lo = ((((e * kernel::elementary::kLn2Lo + lLo) + rl * (1.0 - rh)) + extra) +
                     kernel::elementary::LogTail(rh)) + t;
  return s + lo;
}

// ln x for x > 0 finite.
inline double Log(double x) { return x >= 0x1p-1022 ? LogOfNormal(x, 0) : LogOfNormal(x * 0x1p54, 54); }

inline double AtanTail(double t) {
  const double z = t * t;
  double poly = z * (1.0 / 13.0) - 1.0 / 11.0;
  poly = poly * z + 1.0 / 9.0;
  poly = poly * z - 1.0 / 7.0;
  poly = poly * z + 1.0 / 5.0;
  poly = poly * z - 1.0 / 3.0;
  return (t * z) * poly;
}

inline void AtanOfQuotient(int j, double nh, double nl, double dh, double dl, double& hi, double& lo) {
  const double inverse = 1.0 / dh;
  const double th = nh * inverse;
  double q1, q2;
  TwoProduct(th, dh, q1, q2);
  const double tl = ((((nh - q1) - q2) + nl) - th * dl) * inverse;
  double s, e;
  TwoSum(kernel::elementary::kAtan[j][0], th, s, e);
  hi = s;
  lo = e + ((kernel::elementary::kAtan[j][1] + tl) + AtanTail(th));
}

inline void ProductBySixteenth(double a, double c, double& p, double& pl) {
  double ah, al;
  Split(a, ah, al);
  p = a * c;
  pl = (ah * c - p) + al * c;
}

// atan(x) for x not NaN.
inline double Atan(double x) {
  const double ax = x < 0.0 ? -x : x;
  if (ax < 0x1p-27) return x;
  double hi, lo, result;
  if (ax >= 1.03125) {
    const double y = 1.0 / ax;
    if (y < 0.03125) {
      hi = y;
      lo = AtanTail(y);
    } else {
      const int j = static_cast<int>(y * 16.0 + 0.5);
      const double c = j * 0.0625;
      double p, pl, nh, nl, dh, dl;
      ProductBySixteenth(ax, c, p, pl);
      TwoSum(1.0 - p, -pl, nh, nl);
      TwoSum(ax, c, dh, dl);
      AtanOfQuotient(j, nh, nl, dh, dl, hi, lo);
    }
    double s, t;
    TwoSum(kernel::elementary::kPiBy2Hi, -hi, s, t);
    result = s + ((t + kernel::elementary::kPiBy2Lo) - lo);
  } else if (ax < 0.03125) {
    result = ax + AtanTail(ax);
  } else {
    const int j = static_cast<int>(ax * 16.0 + 0.5);
    const double c = j * 0.0625;
    double p, pl;
    ProductBySixteenth(ax, c, p, pl);
    const double dh = 1.0 + p;
    const double dl = ((1.0 - dh) + p) + pl;
    AtanOfQuotient(j, ax - c, 0.0, dh, dl, hi, lo);
    result = hi + lo;
  }
  return x < 0.0 ? -result : result;
}

// sin(hi + lo) and cos(hi + lo) for |hi + lo| <= pi/4 + tiny, lo carried.
inline double SinKernel(double hi, double lo) {
  double z, zl, c, cl, t, tl;
  TwoProduct(hi, hi, z, zl);
  TwoProduct(hi, z, c, cl);
  cl += hi * zl;
  TwoProduct(c, -kernel::elementary::kSixthHi, t, tl);
  tl -= c * kernel::elementary::kSixthLo + cl * kernel::elementary::kSixthHi;
  double poly = z * (1.0 / 355687428096000.0) - 1.0 / 1307674368000.0;
  poly = poly * z + 1.0 / 6227020800.0;
  poly = poly * z - 1.0 / 39916800.0;
  poly = poly * z + 1.0 / 362880.0;
  poly = poly * z - 1.0 / 5040.0;
  poly = poly * z + 1.0 / 120.0;
  double s, e;
  TwoSum(hi, t, s, e);
  return s + (e + (tl + (lo * (1.0 - 0.5 * z) + c * (z * poly))));
}

inline double CosKernel(double hi, double lo) {
  double z, zl;
  TwoProduct(hi, hi, z, zl);
  const double h = 0.5 * z;
  const double w = 1.0 - h;
  const double err = (1.0 - w) - h;
  double poly = z * (-1.0 / 6402373705728000.0) + 1.0 / 20922789888000.0;
  poly = poly * z - 1.0 / 87178291200.0;
  poly = poly * z + 1.0 / 479001600.0;
  poly = poly * z - 1.0 / 3628800.0;
  poly = poly * z + 1.0 / 40320.0;
  poly = poly * z - 1.0 / 720.0;
  poly = poly * z + 1.0 / 24.0;
  return w + (((err - 0.5 * zl) + (z * z) * poly) - hi * lo);
}

// sin and cos for |x| <= pi/4 (x taken as it is, its low part +0).
inline double SinNearZero(double x) { return (x < 0 ? -x : x) < 0x1p-26 ? x : SinKernel(x, 0.0); }
inline double CosNearZero(double x) { return CosKernel(x, 0.0); }

}  // namespace elementary
}  // namespace oracle
