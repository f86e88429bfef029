// Internal routines of tallygrid shared between its families of procedures.
#pragma once

#include <cstddef>

namespace tallygrid {

// Cell (i, j) of a column-major table with R rows.
inline double Cell(const double* table, int R, int i, int j) {
  return table[static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(j) * R];
}

// Pearson's X^2 of the table into *statistic; false (nothing written) when the
// margin scratch cannot be allocated.
bool PearsonChiSquare(const double* table, int R, int C, double* statistic);

// x with ChiSquareUpper(df, x) = p, by bisection on [0, 100000] to 1e-6.
double ChiSquareQuantile(double df, double p);

// ln n! as the running sum of ln k, k = 1, 2, ... <= n; 0 for n < 1.
double LogFactorial(int n);
// ln floor(x)! by the same running sum while k <= x; 0 for x < 1 (and NaN).
// From kStirlingFrom = 2^16 on Stirling's series for ln Gamma(floor(x) + 1)
// replaces the sum, so the cost is at most 2^16 logarithms whatever x; the
// two agree within the running sum's own rounding error (k + 4) u S for
// k = floor(x) terms, S the result, u = 2^-53. +infinity for x = +infinity.
constexpr double kStirlingFrom = 65536.0;
double LogFactorialReal(double x);

// Minimal standard generator (multiplier 16807, modulus 2^31 - 1) in
// Schrage's form; advances *seed and returns it scaled into (0, 1).
double UniformRandom(int* seed);

// Where the outward search from the conditional mode stands after some steps.
struct SearchState {
  int nlm, nll;     // last values reached upward and downward
  double x, y;      // their conditional probabilities
  double sumprb;    // probability accumulated so far
  bool upExhausted, downExhausted, up;
};

// The first kMemoSteps steps of the search for one conditional distribution,
// keyed by (ia, id, ie), which fix it: the values in search order, their
// probabilities and the running sums, and the search state after the last
// stored step. A draw with a known key compares U with the stored sums and
// resumes the search only beyond them, with the same arithmetic as a fresh
// search, so it gives the same value and probability.
constexpr int kMemoSteps = 10;
struct DrawMemo {
  int ia, id, ie;  // ie < 0: empty slot
  int count;       // stored steps, at least 1 (the mode) once filled
  bool exhausted;  // both directions ran out within the stored steps
  bool ordered;    // no stored running sum is NaN; unfilled ones hold +inf
  SearchState state;
  int value[kMemoSteps];
  double probability[kMemoSteps];
  double cumulative[kMemoSteps];
};

// Draws one table with the given margins from the hypergeometric distribution
// conditional on them (Patefield's method) and returns its probability.
// fact[n] = ln n! for n = 0 ... N; work holds C ints. When cells is not null
// the drawn R x C table is written into it (column-major). memo, when not
// null, is a direct-mapped table of memoSlots (a power of two) DrawMemo
// slots, each empty (ie < 0) or filled by earlier draws with the same fact;
// the draws and probabilities are those without it.
double PatefieldTable(const int* rowTotal, const int* colTotal, int R, int C, int N,
                      const double* fact, int* work, int* seed, int* cells,
                      DrawMemo* memo = nullptr, int memoSlots = 0);

}  // namespace tallygrid
