// Plain transcription of the Jacobi eigen-solver that the kernel's
// SymmetricEigen is held against bit for bit.
#pragma once

#include <cmath>
#include <vector>

#include "kernel/elementary.h"
#include "kernel/matrix.h"

namespace oracle {

// Transcribes the classical Jacobi method as stated, O(n^3) per rotation: the
// full scan for the pivot, the full product J^T A J and V R^T, the
// storage-order norm. `cap` stops it after that many rotations (the fast
// routine's iteration limit).
inline int Jacobi(std::vector<double>& a, int n, double tol, int* rotations,
                  std::vector<double>& v, long long cap) {
  using Mat = std::vector<double>;
  if (n == 1) {
    v[0] = 1.0;
    *rotations = 1;
    return 0;
  }
  kernel::SetIdentity(v.data(), n);
  *rotations = 0;
  Mat s(n * n), r(n * n), prod(n * n);
  auto at = [n](Mat& m, int i, int j) -> double& { return m[i + j * n]; };
  long long count = 0;
  do {
    int p = 0, q = 1;
    double best = std::fabs(at(a, 1, 0));
    for (int col = 0; col + 1 < n; ++col)
      for (int row = col + 1; row < n; ++row)
        if (std::fabs(at(a, row, col)) > best) {
          best = std::fabs(at(a, row, col));
          p = col;
          q = row;
        }
    const double apq = at(a, p, q), app = at(a, p, p), aqq = at(a, q, q);
    const double theta =
        app == aqq ? kernel::Sign(apq) * 0.7853981633974483 : 0.5 * kernel::Atan(2.0 * apq / (app - aqq));
    const double sn = kernel::Sin(theta), c = kernel::Cos(theta);
    kernel::CopyVector(a.data(), s.data(), n * n);
    for (int i = 0; i < n; ++i) {
      if (i == p || i == q) continue;
      const double aip = at(a, i, p), aiq = at(a, i, q);
      at(s, i, p) = at(s, p, i) = c * aip + sn * aiq;
      at(s, i, q) = at(s, q, i) = -sn * aip + c * aiq;
    }
    at(s, p, p) = c * c * app + 2.0 * c * sn * apq + sn * sn * aqq;
    at(s, q, q) = sn * sn * app - 2.0 * c * sn * apq + c * c * aqq;
    at(s, p, q) = at(s, q, p) = (c * c - sn * sn) * apq + c * sn * (aqq - app);
    ++count;
    *rotations = static_cast<int>(count);
    kernel::CopyVector(s.data(), a.data(), n * n);
    kernel::SetIdentity(r.data(), n);
    at(r, p, p) = at(r, q, q) = c;
    at(r, p, q) = sn;
    at(r, q, p) = -sn;
    kernel::MatMulABt(v.data(), r.data(), prod.data(), n, n, n);
    kernel::CopyVector(prod.data(), v.data(), n * n);
    if (count >= cap && kernel::OffDiagonalNorm(a.data(), n) > tol) return -3;
  } while (kernel::OffDiagonalNorm(a.data(), n) > tol);
  return 0;
}

// The first `count` rotations of the method above on a copy of a, each by
// the rotation of rows and columns p and q alone (the full product adds
// exact zeros elsewhere), and the storage-order off-diagonal norm they
// leave: the tolerance that ends a run after that many rotations.
inline double OffDiagonalNormAfter(std::vector<double> a, int n, int count) {
  auto at = [&a, n](int i, int j) -> double& { return a[i + j * n]; };
  for (int k = 0; k < count; ++k) {
    int p = 0, q = 1;
    double best = std::fabs(at(1, 0));
    for (int col = 0; col + 1 < n; ++col)
      for (int row = col + 1; row < n; ++row)
        if (std::fabs(at(row, col)) > best) {
          best = std::fabs(at(row, col));
          p = col;
          q = row;
        }
    const double apq = at(p, q), app = at(p, p), aqq = at(q, q);
    const double theta =
        app == aqq ? kernel::Sign(apq) * 0.7853981633974483 : 0.5 * kernel::Atan(2.0 * apq / (app - aqq));
    const double sn = kernel::Sin(theta), c = kernel::Cos(theta);
    for (int i = 0; i < n; ++i) {
      if (i == p || i == q) continue;
      const double aip = at(i, p), aiq = at(i, q);
      at(i, p) = at(p, i) = c * aip + sn * aiq;
      at(i, q) = at(q, i) = -sn * aip + c * aiq;
    }
    at(p, p) = c * c * app + 2.0 * c * sn * apq + sn * sn * aqq;
    at(q, q) = sn * sn * app - 2.0 * c * sn * apq + c * c * aqq;
    at(p, q) = at(q, p) = (c * c - sn * sn) * apq + c * sn * (aqq - app);
  }
  return kernel::OffDiagonalNorm(a.data(), n);
}

}  // namespace oracle
