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
// 0; the terms outside the band are exact zeros (for finite S), and adding a
// zero changes neither a non-zero sum nor the +0 a sum starts from, so the
// band sums give the same bits. tr(A) and tr(A^2) are sums of small
// integers, and of X'A^2X(X'X)^-1 and P3^2 only the diagonals are formed.
// O(T k^2) time in one pass over X after X'X, O(k^2) scratch.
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

// Row t of A*S from rows t-1, t, t+1 of S (k values each; the outer ones
// are read only inside the matrix): the non-zero terms of the dense row sum,
// in order.
void BandRow(const double* before, const double* at, const double* after, long long t,
             long long T, int k, double* out) {
  const double a = BandDiagonal(t, T);
  for (int j = 0; j < k; ++j) {
    double sum = 0.0;
    if (t > 0) sum += -1.0 * before[j];
    sum += a * at[j];
    if (t + 1 < T) sum += -1.0 * after[j];
    out[j] = sum;
  }
}

}  // namespace

extern "C" int STATLIBS_CALL DurbinWatsonBetaPars(const double* x, int k, int T, double* mean,
                                                  double* variance) {
  Scratch<double> gram(k, k), inverse(k, k), work(k, k), rowsS(3, k), rowsP2(3, k), p3(k, k),
      rowC(k), d(k);
  if (!gram.ok() || !inverse.ok() || !work.ok() || !rowsS.ok() || !rowsP2.ok() || !p3.ok() ||
      !rowC.ok() || !d.ok())
    return -1;
  // With T <= k observations the regression leaves no residual: M = 0 when
  // X has rank T = k, X'X is singular when T < k (although rounding may let
  // it pass the pivot test). There are no moments to give.
  if (T <= k) return -2;

  fitmodels::CrossProduct(x, T, k, gram.get());
  const int status = fitmodels::InvertWith(gram.get(), inverse.get(), work.get(), k);
  if (status != 0) return status;

  // One pass over the rows, each element summed as the dense products sum
  // it: S = X F, P2 = A S, P3 = X' P2, C = A P2, and of D = X' C and
  // P4 = P3 P3 only the diagonals, which are all the traces need. Row t of
  // P2 needs rows t-1 ... t+1 of S, row t of C rows t-1 ... t+1 of P2, so
  // three rows of each are kept (row t in slot t mod 3); at step u, S gets
  // row u, P2 row u-1 and C row u-2, and the sums over rows still run in
  // increasing order.
  const long long ld = T, kk = k;
  const double* F = inverse.get();
  auto S = [&](long long t) { return rowsS.get() + (t % 3) * kk; };
  auto P2 = [&](long long t) { return rowsP2.get() + (t % 3) * kk; };
  double* P3 = p3.get();
  double* C = rowC.get();
  double* Ddiag = d.get();
  kernel::FillVector(P3, k * k, 0.0);
  kernel::FillVector(Ddiag, k, 0.0);
  for (long long u = 0; u < T + 2; ++u) {
    if (u < T) {
      double* s = S(u);
      for (long long j = 0; j < k; ++j) {
        double sum = 0.0;
        for (long long l = 0; l < k; ++l) sum += x[u + l * ld] * F[l + j * kk];
        s[j] = sum;
      }
    }
    const long long t = u - 1;
    if (t >= 0 && t < T) {
      double* e = P2(t);
      BandRow(t > 0 ? S(t - 1) : nullptr, S(t), t + 1 < T ? S(t + 1) : nullptr, t, T, k, e);
      for (long long j = 0; j < k; ++j) {
        for (long long i = 0; i < k; ++i) P3[i + j * kk] += x[t + i * ld] * e[j];
      }
    }
    const long long r = u - 2;
    if (r >= 0 && r < T) {
      BandRow(r > 0 ? P2(r - 1) : nullptr, P2(r), r + 1 < T ? P2(r + 1) : nullptr, r, T, k, C);
      for (long long i = 0; i < k; ++i) Ddiag[i] += x[r + i * ld] * C[i];
    }
  }
  double traceD = 0.0, traceP4 = 0.0;
  for (long long i = 0; i < k; ++i) {
    traceD += Ddiag[i];
    double sum = 0.0;
    for (long long l = 0; l < k; ++l) sum += P3[i + l * kk] * P3[l + i * kk];
    traceP4 += sum;
  }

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
  const double Q = (traceG - 2.0 * traceD) + traceP4;
  const double nu = static_cast<double>(T) - k - 1.0;
  *mean = P / nu;
  *variance = ((Q - P * *mean) * 2.0 / nu) / (static_cast<double>(T) - k + 1.0);
  return 0;
}
