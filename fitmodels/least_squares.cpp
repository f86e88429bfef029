// Least squares with leverages, and the null mean and variance of the
// Durbin-Watson statistic.
//
// LinearRegression never forms W = (X'X)^-1 X' or the hat matrix H = X W:
// for each observation t it builds column t of W (p values, each summed over
// k in increasing order from 0, as the product (X'X)^-1 X' gives it), adds
// its contribution W(i,t)*y_t to the coefficients (the sums of W y, in
// increasing t) and takes h_tt = sum_k X(t,k) W(k,t), the diagonal of X W.
// The results are those of the dense products, bit for bit, in O(p^2)
// scratch.
//
// DurbinWatsonBetaPars applies the tridiagonal first-difference matrix A by
// its band. A dense product A*S adds the terms A(i,m)*S(m,j) over all m from
// 0; the terms outside the band are exact zeros, and adding a zero changes
// neither a non-zero sum nor the +0 a sum starts from, so the band sums give
// the same bits. tr(A) and tr(A^2) are sums of small integers.
#include <cmath>

#include "fitmodels.h"
#include "internal.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"

using kernel::Scratch;

extern "C" int STATLIBS_CALL LinearRegression(const double* y, const double* x,
                                              double* coefficients, int p, int n,
                                              double* inverse, double* leverages,
                                              double* rootDiagonal) {
  Scratch<double> gram(p, p), work(p, p), column(p);
  if (!gram.ok() || !work.ok() || !column.ok()) return -1;

  fitmodels::CrossProduct(x, n, p, gram.get());
  const int status = fitmodels::InvertWith(gram.get(), inverse, work.get(), p);
  if (status != 0) return status;
  for (long long j = 0; j < p; ++j) rootDiagonal[j] = std::sqrt(inverse[j + j * p]);

  const long long ld = n;
  double* w = column.get();
  for (int i = 0; i < p; ++i) coefficients[i] = 0.0;
  for (long long t = 0; t < n; ++t) {
    for (int i = 0; i < p; ++i) w[i] = 0.0;
    for (long long k = 0; k < p; ++k) {
      const double xtk = x[t + k * ld];
      const double* inv = inverse + k * p;
      for (int i = 0; i < p; ++i) w[i] += inv[i] * xtk;
    }
    const double yt = y[t];
    double h = 0.0;
    for (int i = 0; i < p; ++i) {
      coefficients[i] += w[i] * yt;
      h += x[t + i * ld] * w[i];
    }
    leverages[t] = h;
  }
  return 0;
}

namespace {

// Diagonal element t of the first-difference matrix of order T.
double BandDiagonal(long long t, long long T) { return (t == 0 || t == T - 1) ? 1.0 : 2.0; }

// R = A*S for the T x k matrix S, A by its band (-1, diagonal, -1).
void BandProduct(const double* S, double* R, long long T, int k) {
  for (long long j = 0; j < k; ++j) {
    const double* s = S + j * T;
    double* r = R + j * T;
    for (long long i = 0; i < T; ++i) {
      double sum = 0.0;
      if (i > 0) sum += -1.0 * s[i - 1];
      sum += BandDiagonal(i, T) * s[i];
      if (i + 1 < T) sum += -1.0 * s[i + 1];
      r[i] = sum;
    }
  }
}

}  // namespace

extern "C" int STATLIBS_CALL DurbinWatsonBetaPars(const double* x, int k, int T, double* mean,
                                                  double* variance) {
  Scratch<double> gram(k, k), inverse(k, k), work(k, k), s(T, k), p2(T, k), p3(k, k),
      p4(k, k), d(k, k);
  if (!gram.ok() || !inverse.ok() || !work.ok() || !s.ok() || !p2.ok() || !p3.ok() ||
      !p4.ok() || !d.ok())
    return -1;

  fitmodels::CrossProduct(x, T, k, gram.get());
  const int status = fitmodels::InvertWith(gram.get(), inverse.get(), work.get(), k);
  if (status != 0) return status;

  kernel::MatMul(x, inverse.get(), s.get(), T, k, k);          // S = X F
  BandProduct(s.get(), p2.get(), T, k);                        // P2 = A S
  kernel::MatMulAtB(x, p2.get(), p3.get(), k, T, k);           // P3 = X'A X F
  kernel::MatMul(p3.get(), p3.get(), p4.get(), k, k, k);       // P4 = P3 P3
  BandProduct(p2.get(), s.get(), T, k);                        // C = A P2 (over S)
  kernel::MatMulAtB(x, s.get(), d.get(), k, T, k);             // D = X'A^2 X F

  // tr(A) and tr(A^2): G(i,i) = sum_m A(i,m) A(m,i) over the band, in order.
  double traceA = 0.0, traceG = 0.0;
  for (long long i = 0; i < T; ++i) {
    const double a = BandDiagonal(i, T);
    traceA += a;
    double g = 0.0;
    if (i > 0) g += -1.0 * -1.0;
    g += a * a;
    if (i + 1 < T) g += -1.0 * -1.0;
    traceG += g;
  }

  const double P = traceA - kernel::Trace(p3.get(), k);
  const double Q = (traceG - 2.0 * kernel::Trace(d.get(), k)) + kernel::Trace(p4.get(), k);
  const double nu = static_cast<double>(T) - k - 1.0;
  *mean = P / nu;
  *variance = ((Q - P * *mean) * 2.0 / nu) / (static_cast<double>(T) - k + 1.0);
  return 0;
}
