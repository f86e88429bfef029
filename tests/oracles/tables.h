// Plain transcriptions of contingency-table procedures that tallygrid's
// exports are held against bit for bit (tallygrid tests only: the table
// fixture and the library's internals come from there).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "internal.h"
#include "kernel/elementary.h"
#include "table_fixture.h"

namespace oracle {

using tallytest::Table;

// Kendall's tau-b with its null variance and Somers' d both ways.
struct Ordinal {
  double tau, variance, dcr, drc;
};

// Transcribes the ordinal measures as first written: every block of cells
// summed afresh for every cell.
inline Ordinal OrdinalBlockSums(const Table& t) {
  const int R = t.R, C = t.C;
  auto cell = [&](int i, int j) { return t.cells[i + static_cast<size_t>(j) * R]; };
  double conc = 0.0;
  for (int j = 0; j + 1 < C; ++j)
    for (int i = 0; i + 1 < R; ++i) {
      double block = 0.0;
      for (int jj = j + 1; jj < C; ++jj)
        for (int ii = i + 1; ii < R; ++ii) block += cell(ii, jj);
      conc += cell(i, j) * block;
    }
  double disc = 0.0;
  for (int j = 1; j < C; ++j)
    for (int i = 0; i + 1 < R; ++i) {
      double block = 0.0;
      for (int jj = 0; jj < j; ++jj)
        for (int ii = i + 1; ii < R; ++ii) block += cell(ii, jj);
      disc += cell(i, j) * block;
    }
  double tr = 0.0;
  for (int i = 0; i < R; ++i) {
    double r = 0.0;
    for (int j = 0; j < C; ++j) r += cell(i, j);
    tr += r * (r - 1.0);
  }
  double tc = 0.0;
  for (int j = 0; j < C; ++j) {
    double c = 0.0;
    for (int i = 0; i < R; ++i) c += cell(i, j);
    tc += c * (c - 1.0);
  }
  double n = 0.0;
  for (int j = 0; j < C; ++j)
    for (int i = 0; i < R; ++i) n += cell(i, j);
  const double total = n * (n - 1.0) / 2.0;
  Ordinal o;
  o.variance = (4.0 * n + 10.0) / (9.0 * n * (n - 1.0));
  o.tau = (conc - disc) / std::sqrt((total - tr / 2.0) * (total - tc / 2.0));
  o.dcr = (conc - disc) / (total - tr / 2.0);
  o.drc = (conc - disc) / (total - tc / 2.0);
  return o;
}

// The ordinal measures of a table of whole counts with total at most 2^27,
// P and Q from the two-dimensional cumulative sums of the table (every
// quantity an integer below 2^53, so exact and independent of any order of
// summation), the ties and the total as in OrdinalBlockSums.
inline Ordinal OrdinalCumulativeSums(const Table& t) {
  const int R = t.R, C = t.C;
  auto cell = [&](int i, int j) { return t.cells[i + static_cast<size_t>(j) * R]; };
  // below[i][j]: cells in rows >= i and columns >= j (right) or < j (left).
  const size_t W = static_cast<size_t>(C) + 1;
  std::vector<double> right((static_cast<size_t>(R) + 1) * W, 0.0), left(right);
  for (int i = R - 1; i >= 0; --i) {
    double row = 0.0;
    for (int j = C - 1; j >= 0; --j) {
      row += cell(i, j);
      right[i * W + j] = right[(i + 1) * W + j] + row;
    }
    row = 0.0;
    for (int j = 1; j <= C; ++j) {
      row += cell(i, j - 1);
      left[i * W + j] = left[(i + 1) * W + j] + row;
    }
  }
  double conc = 0.0, disc = 0.0;
  for (int i = 0; i + 1 < R; ++i)
    for (int j = 0; j < C; ++j) {
      conc += cell(i, j) * right[(i + 1) * W + j + 1];
      disc += cell(i, j) * left[(i + 1) * W + j];
    }
  double tr = 0.0;
  for (int i = 0; i < R; ++i) {
    double r = 0.0;
    for (int j = 0; j < C; ++j) r += cell(i, j);
    tr += r * (r - 1.0);
  }
  double tc = 0.0, n = 0.0;
  for (int j = 0; j < C; ++j) {
    double c = 0.0;
    for (int i = 0; i < R; ++i) c += cell(i, j);
    tc += c * (c - 1.0);
    n += c;
  }
  const double total = n * (n - 1.0) / 2.0;
  Ordinal o;
  o.variance = (4.0 * n + 10.0) / (9.0 * n * (n - 1.0));
  o.tau = (conc - disc) / std::sqrt((total - tr / 2.0) * (total - tc / 2.0));
  o.dcr = (conc - disc) / (total - tr / 2.0);
  o.drc = (conc - disc) / (total - tc / 2.0);
  return o;
}

// Transcribes the Monte Carlo Freeman-Halton test as first written
// (log-factorials of the observed table by their own running sums, every
// draw searched afresh).
inline double FreemanHaltonMC(const Table& t, double B) {
  const int R = t.R, C = t.C;
  std::vector<int> rows(R), cols(C), work(C);
  double lnCells = 0.0, lnMargins = 0.0;
  for (int i = 0; i < R; ++i) {
    int total = 0;
    for (int j = 0; j < C; ++j) {
      const double o = t.cells[i + static_cast<size_t>(j) * R];
      total += static_cast<int>(o);
      lnCells += tallygrid::LogFactorialReal(o);
    }
    rows[i] = total;
    lnMargins += tallygrid::LogFactorial(total);
  }
  int n = 0;
  for (int j = 0; j < C; ++j) {
    int total = 0;
    for (int i = 0; i < R; ++i) total += static_cast<int>(t.cells[i + static_cast<size_t>(j) * R]);
    cols[j] = total;
    lnMargins += tallygrid::LogFactorial(total);
    n += total;
  }
  std::vector<double> fact(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) fact[k] = fact[k - 1] + kernel::Log(static_cast<double>(k));
  const double threshold = kernel::Exp(lnMargins - tallygrid::LogFactorial(n) - lnCells) * (1.0 + 1e-7);
  int seed = 123456789;
  double count = 0.0;
  for (double d = 1.0; d <= B; d += 1.0) {
    if (tallygrid::PatefieldTable(rows.data(), cols.data(), R, C, n, fact.data(), work.data(), &seed,
                                  nullptr) <= threshold)
      count += 1.0;
  }
  return count / B;
}

// Transcribes the likelihood ratio G^2 (lambda = 0) and the Cressie-Read
// divergence as first written: margins by plain sums, then one cell at a
// time, rows outer, 2 sum O ln(O/E) or 2 sum O ((O/E)^lambda - 1) /
// lambda / (lambda + 1) over the cells where O and E are non-zero and not NaN.
inline double PowerDivergence(const Table& t, bool cressieRead, double lambda) {
  std::vector<double> rows(t.R, 0.0), cols(t.C, 0.0);
  for (int i = 0; i < t.R; ++i)
    for (int j = 0; j < t.C; ++j) rows[i] += tallygrid::Cell(t.data(), t.R, i, j);
  for (int j = 0; j < t.C; ++j)
    for (int i = 0; i < t.R; ++i) cols[j] += tallygrid::Cell(t.data(), t.R, i, j);
  double n = 0.0;
  for (int i = 0; i < t.R; ++i) n += rows[i];
  double s = 0.0;
  for (int i = 0; i < t.R; ++i) {
    for (int j = 0; j < t.C; ++j) {
      const double o = tallygrid::Cell(t.data(), t.R, i, j);
      const double e = rows[i] * cols[j] / n;
      if (e == 0.0 || std::isnan(e) || o == 0.0 || std::isnan(o)) continue;
      s += cressieRead
               ? o * (kernel::Exp(lambda * kernel::Log(o / e)) - 1.0) / lambda / (lambda + 1.0)
               : o * kernel::Log(o / e);
    }
  }
  return 2.0 * s;
}

}  // namespace oracle
