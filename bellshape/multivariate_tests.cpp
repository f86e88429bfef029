// Multivariate normality tests on an n x p column-major data matrix.
//
// All three work with the Mahalanobis products g_ik = d_i' S^-1 d_k of the
// centred observations d_i, S the sample covariance matrix (divisor n - 1):
//   Mardia's skewness  sum_i sum_k g_ik^3, referred to chi-square with
//                      p(p+1)(p+2)/6 degrees of freedom at sum/(6n) (upper
//                      tail);
//   Mardia's kurtosis  sum_i g_ii^2, whose mean over i is referred to the
//                      normal law with mean p(p+2) and variance 8p(p+2)/n
//                      (lower tail);
//   Henze-Zirkler      the Gaussian-kernel sum s1 = sum_i sum_k
//                      exp(-beta^2 g_ik / 2) with smoothing
//                      beta = (n(2p+1)/4)^(1/(p+4)) / sqrt 2, combined with
//                      s2 = sum_i exp(-beta^2 g_ii / (2(1 + beta^2))) into
//                      T = s1/n^2 - 2c s2/n + c, c = (1 + beta^2)^(-p/2), and
//                      Phi(T) written as the probability.
// The row vector r_i = d_i' S^-1 is formed once per observation (O(p^2)) and
// each product r_i d_k costs O(p), so the pair sums are O(n^2 p).
//
// The three statistics are affine invariant, so S is inverted on the
// correlation scale: R = D^-1/2 S D^-1/2 (D the diagonal of S) is inverted
// and S^-1 = D^-1/2 R^-1 D^-1/2. Whether the data are singular is then
// decided by the last pivot of R's elimination (below 1e-6 in magnitude),
// whatever the unit of each variable; a zero or non-finite variance is
// singular too. Scaling a variable by a power of two scales its row and
// column of S exactly and leaves R, and with it every g_ik, unchanged to the
// last bit.
//
// A singular covariance matrix (or one with no variables) returns 0.0 and
// leaves the probability alone. A scratch array that cannot be allocated
// returns NaN with nothing written.
#include <cmath>
#include <cstddef>
#include <limits>

#include "bellshape.h"
#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "kernel/distributions.h"
#include "mahalanobis_lanes.h"
#include "multivariate.h"

namespace bellshape {

int DataCovariance(const double* data, double* cov, int n, int p) {
  kernel::Scratch<double> x(n);
  if (!x.ok()) return -1;
  kernel::Scratch<double> y(n);
  if (!y.ok()) return -1;
  const std::size_t rows = static_cast<std::size_t>(n);
  for (int a = 0; a < p; ++a) {
    kernel::CopyVector(data + a * rows, x.get(), n);
    for (int b = 0; b < p; ++b) {
      kernel::CopyVector(data + b * rows, y.get(), n);
      cov[a * static_cast<std::size_t>(p) + b] = kernel::Covariance(x.get(), y.get(), n);
    }
  }
  return 0;
}

void ColumnMeans(const double* data, double* means, int n, int p) {
  const std::size_t rows = static_cast<std::size_t>(n);
  for (int j = 0; j < p; ++j) {
    const double* column = data + j * rows;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += column[i];
    means[j] = sum / n;
  }
}

}  // namespace bellshape

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Outcome { kSums, kDegenerate, kNoMemory };

// Centred observations and their Mahalanobis products, over the scratch of
// one call.
class MahalanobisProducts {
 public:
  MahalanobisProducts(const double* data, int n, int p, const double* means,
                      const double* inverse, double* row, double* cell)
      : data_(data), n_(n), p_(p), means_(means), inverse_(inverse), row_(row), cell_(cell) {}

  // d = x_i - mean, p doubles.
  void Centre(int i, double* d) const {
    for (int j = 0; j < p_; ++j) d[j] = data_[i + j * static_cast<std::size_t>(n_)] - means_[j];
  }
  // Fixes the row vector r = d' S^-1 (1 x p) used by Product.
  void SetRow(const double* d) const { kernel::MatMulAtB(d, inverse_, row_, 1, p_, p_); }
  // The current row vector r.
  const double* Row() const { return row_; }
  // r d for the current row vector r.
  double Product(const double* d) const {
    kernel::MatMul(row_, d, cell_, 1, p_, 1);
    return *cell_;
  }

 private:
  const double* data_;
  int n_;
  int p_;
  const double* means_;
  const double* inverse_;
  double* row_;
  double* cell_;
};

// Inverse of the p x p covariance matrix s (symmetric) through its
// correlation matrix, which overwrites s; root receives the standard
// deviations. Returns 0, -2 (a zero or non-finite variance, or the last pivot
// of the correlation matrix below InvertMatrix's tolerance) or -1.
int InvertOnCorrelationScale(double* s, double* inverse, double* root, int p) {
  const std::size_t order = static_cast<std::size_t>(p);
  for (std::size_t j = 0; j < order; ++j) {
    const double variance = s[j * order + j];
    if (!(variance > 0.0) || !std::isfinite(variance)) return -2;
    root[j] = std::sqrt(variance);
  }
  // Dividing by one standard deviation at a time keeps every quotient within
  // the range of the covariances; the lower triangle is mirrored so that R is
  // exactly symmetric.
  for (std::size_t b = 0; b < order; ++b) {
    for (std::size_t a = b; a < order; ++a) {
      const double r = s[a + b * order] / root[a] / root[b];
      s[a + b * order] = r;
      s[b + a * order] = r;
    }
  }
  const int status = kernel::InvertMatrix(s, inverse, p);
  if (status != 0) return status;
  for (std::size_t b = 0; b < order; ++b) {
    for (std::size_t a = 0; a < order; ++a) {
      inverse[a + b * order] = inverse[a + b * order] / root[a] / root[b];
    }
  }
  return 0;
}

// Covariance matrix, its inverse, column means and `vectors` centred
// observation vectors of p doubles; then sums(products, d) with d pointing at
// the vectors, which returns false when scratch of its own cannot be had. All
// scratch is released before this returns.
template <class Sums>
Outcome WithMahalanobisProducts(const double* data, int n, int p, int vectors, Sums sums) {
  if (p < 1) return Outcome::kDegenerate;
  kernel::Scratch<double> s(p, p);
  if (!s.ok()) return Outcome::kNoMemory;
  kernel::Scratch<double> inverse(p, p);
  if (!inverse.ok()) return Outcome::kNoMemory;
  if (bellshape::DataCovariance(data, s.get(), n, p) != 0) return Outcome::kNoMemory;
  kernel::Scratch<double> root(p);
  if (!root.ok()) return Outcome::kNoMemory;
  const int status = InvertOnCorrelationScale(s.get(), inverse.get(), root.get(), p);
  if (status == -2) return Outcome::kDegenerate;
  if (status != 0) return Outcome::kNoMemory;

  kernel::Scratch<double> means(p);
  if (!means.ok()) return Outcome::kNoMemory;
  kernel::Scratch<double> centred(vectors, p);
  if (!centred.ok()) return Outcome::kNoMemory;
  kernel::Scratch<double> cell(1);
  if (!cell.ok()) return Outcome::kNoMemory;
  bellshape::ColumnMeans(data, means.get(), n, p);

  // S is no longer needed; its storage holds the row vector r_i.
  const MahalanobisProducts products(data, n, p, means.get(), inverse.get(), s.get(), cell.get());
  return sums(products, centred.get()) ? Outcome::kSums : Outcome::kNoMemory;
}

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL MardiaSkewnessTest(const double* data, int n, int p,
                                                             double* probability) {
  // Each observation is centred and multiplied by S^-1 once: the centred
  // observations column by column and the row vectors r_i row by row, for
  // the pair sum over lanes.
  double sum = 0.0;
  const Outcome outcome = WithMahalanobisProducts(
      data, n, p, 1, [&](const MahalanobisProducts& m, double* d) {
        kernel::Scratch<double> centred(n, p);
        if (!centred.ok()) return false;
        kernel::Scratch<double> rows(n, p);
        if (!rows.ok()) return false;
        const std::size_t stride = static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) {
          m.Centre(i, d);
          m.SetRow(d);
          for (int j = 0; j < p; ++j) {
            centred[i + j * stride] = d[j];
            rows[static_cast<std::size_t>(i) * p + j] = m.Row()[j];
          }
        }
        sum = bellshape::CubedProductSum(centred.get(), rows.get(), n, p);
        return true;
      });
  if (outcome == Outcome::kNoMemory) return kNaN;
  if (outcome == Outcome::kDegenerate) return 0.0;

  const double dp = p;
  const double df = dp * 0.166666666667 * (dp + 1.0) * (dp + 2.0);
  const double x = (1.0 / 6.0) * sum / n;
  *probability = kernel::ChiSquareUpper(df, x);
  return sum;
}

extern "C" STATLIBS_API double STATLIBS_CALL MardiaKurtosisTest(const double* data, int n, int p,
                                                             double* probability) {
  double sum = 0.0;
  const Outcome outcome = WithMahalanobisProducts(
      data, n, p, 1, [&](const MahalanobisProducts& m, double* d) {
        for (int i = 0; i < n; ++i) {
          m.Centre(i, d);
          m.SetRow(d);
          const double t = m.Product(d);
          sum += t * t;
        }
        return true;
      });
  if (outcome == Outcome::kNoMemory) return kNaN;
  if (outcome == Outcome::kDegenerate) return 0.0;

  const long long pp2 = static_cast<long long>(p) * (p + 2LL);  // p(p + 2), exact
  const double z = (sum / n - static_cast<double>(pp2)) /
                   std::sqrt(static_cast<double>(8 * pp2) / n);
  *probability = kernel::NormalCdf(z);
  return sum;
}

extern "C" STATLIBS_API double STATLIBS_CALL HenzeZirklerTest(const double* data, int n, int p,
                                                           double* probability) {
  double b = 0.0;
  if (p >= 1) {
    const double exponent = 1.0 / (p + 4.0);
    const double beta = kernel::PowerOf((2.0 * p + 1.0) * 0.25, exponent) *
                        kernel::PowerOf(n, exponent) / std::sqrt(2.0);
    b = beta * beta;
  }

  double s1 = 0.0;
  double s2 = 0.0;
  const Outcome outcome = WithMahalanobisProducts(
      data, n, p, 2, [&](const MahalanobisProducts& m, double* d) {
        double* di = d;
        double* dk = d + p;
        for (int i = 0; i < n; ++i) {
          m.Centre(i, di);
          m.SetRow(di);
          for (int k = 0; k < n; ++k) {
            m.Centre(k, dk);
            const double g = m.Product(dk);
            s1 += kernel::Exp(-b * g * 0.5);
          }
          const double t = m.Product(di);
          s2 += kernel::Exp(-b * t * 0.5 / (b + 1.0));
        }
        return true;
      });
  if (outcome == Outcome::kNoMemory) return kNaN;
  if (outcome == Outcome::kDegenerate) return 0.0;

  const double c = kernel::PowerOf(b + 1.0, -0.5 * p);
  const double t = s1 / n / n - (s2 / n) * 2.0 * c + c;
  *probability = kernel::NormalCdf(t);
  return s1;
}
