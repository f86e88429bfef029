// Internal routines of tallygrid shared between its families of procedures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/lanes.h"
#include "kernel/scratch.h"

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

// Draws one table with the given margins from the hypergeometric distribution
// conditional on them (Patefield's method), taking its uniforms from *seed,
// and returns its probability: every cell searched afresh. fact[n] = ln n!
// for n = 0 ... N; work holds C ints. When cells is not null the drawn
// R x C table is written into it (column-major).
double PatefieldTable(const int* rowTotal, const int* colTotal, int R, int C, int N,
                      const double* fact, int* work, int* seed, int* cells);

// The memo of conditional searches. A conditional distribution is keyed by
// (ia, id, ie), each below 2^kMemoKeyBits (tables with larger totals are
// drawn without the memo), packed as ie << 42 | ia << 21 | id; no key is 0,
// since ie >= 1.
constexpr int kMemoKeyBits = 21;

// Two cache lines per distribution, filled when it is first met. The first
// holds its key and the running sums of the first kLineSteps steps of the
// outward search from the mode (step 0 is the mode), +infinity beyond the
// last step; the second their probabilities and, packed in `meta`, the mode
// (bits 0-20), the pattern of the steps' values (bits 21-23: how many steps
// each way alternate, up to 3, and which way goes on), the number of steps
// stored (bits 24-26), whether both directions ran out within them (bit 27)
// and the first block of further steps (bits 32-63, 0 for none). A draw
// reads the first line to find its step and the second for its value and
// probability.
constexpr int kLineSteps = 7;
struct MemoLine {
  std::uint64_t key;  // 0: empty
  double cumulative[kLineSteps];
  double probability[kLineSteps];
  std::uint64_t meta;
};

// Further steps of a distribution, kBlockSteps to a block, filled as they are
// needed: running sums (+infinity beyond the last step), probabilities, and
// the block that continues them.
constexpr int kBlockSteps = 7;
struct MemoBlock {
  double cumulative[kBlockSteps];
  std::int32_t next;       // 0: none yet
  std::uint8_t count;      // steps stored
  std::uint8_t exhausted;  // both directions ran out within them
  std::uint16_t unused;
  double probability[kBlockSteps];
  double spare;
};

// Scratch for the memo: an open-addressing table of `lines` lines (a power
// of two, filled to at most half) and a pool of blocks, with the search
// state after the last stored step of each distribution that has blocks.
// Once the table is half full, a distribution not in it is searched afresh
// the first time it is met and takes the place of the one in its first slot
// when it is met again (a bit per slot of `seen` remembers, up to
// collisions); one that needs a block once the pool is used up goes on
// without storing its steps.
class DrawMemo {
 public:
  DrawMemo(int lines, int blocks);
  bool ok() const { return lines_ != nullptr && blocks_.ok() && states_.ok() && seen_.ok(); }
  std::uint32_t* seen() const { return seen_.get(); }  // lines bits
  MemoLine* lines() const { return lines_; }
  std::uint32_t mask() const { return mask_; }
  int shift() const { return shift_; }  // 64 - log2(lines)
  MemoBlock* blocks() const { return blocks_.get(); }
  SearchState* states() const { return states_.get(); }
  long long misses = 0;  // cells whose distribution was not in the table
  int keys = 0;        // lines filled
  int maxKeys = 0;     // half the lines
  int usedBlocks = 1;  // block 0 stands for "none"
  int maxBlocks = 0;

 private:
  kernel::Scratch<MemoLine> raw_;
  kernel::Scratch<MemoBlock> blocks_;
  kernel::Scratch<SearchState> states_;
  kernel::Scratch<std::uint32_t> seen_;
  MemoLine* lines_ = nullptr;
  std::uint32_t mask_ = 0;
  int shift_ = 64;
};

// PatefieldTable through the memo (or, without one, every cell searched
// afresh), several tables side by side: Draw gives
// the same tables, the same probabilities (bit for bit) and leaves the same
// generator state as successive PatefieldTable calls from the same seed.
// N must be below 2^kMemoKeyBits.
//
// The uniforms come from a buffer of the generator's states computed ahead.
// Up to kLanes tables are drawn in step, cell position by cell position, so
// that the memo lookups of different tables overlap; table t + 1 is started
// at the uniform where table t would end if it took one uniform per cell.
// A table that takes another number (a row exhausted early, a redrawn U)
// ends the batch there: the tables after it are drawn again from the right
// uniform, the next kLanes one at a time. Once the memo's table is full, if
// most of the next 2^16 cells miss it, the rest are searched afresh without
// it (the draws are the same either way). Searched afresh, the cells of the
// tables side by side search outward from their modes in step, in lanes of
// the given width, so that their chains of products and quotients overlap.
class TableSampler {
 public:
  static constexpr int kLanes = 8;     // tables side by side through the memo
  static constexpr int kSearched = 64;  // and searched afresh
  // `buffer`, if positive, is the number of generator states computed ahead
  // (at least 2); otherwise room for kSearched tables twice over, 4096 to 2^20.
  // `memo` may be null: every cell is then searched afresh.
  TableSampler(const int* rowTotal, const int* colTotal, int R, int C, int N, const double* fact,
               int seed, DrawMemo* memo, int buffer = 0,
               kernel::Lanes lanes = kernel::WidestLanes());
  bool ok() const { return work_.ok() && states_.ok(); }
  // Draws the next `count` tables: probability[t] for each and, when cells
  // is not null, table t into cells + t R C (column-major).
  void Draw(int count, double* probability, int* cells = nullptr);
  // The generator state after the last uniform taken (UniformRandom's *seed).
  int Seed() const { return states_[begin_ - 1]; }

 private:
  template <int L, bool Memo>
  int DrawSideBySide(double* probability, int* cells);
  void Reserve(long long n);

  const int* rowTotal_;
  const int* colTotal_;
  int R_, C_, N_;
  const double* fact_;
  DrawMemo* memo_;
  kernel::Lanes lanes_;
  long long cellsPerTable_;  // (R - 1)(C - 1): the uniforms of a table without exceptions
  int buffer_;          // generator states computed ahead
  bool sideBySide_;     // the buffer holds the uniforms of kLanes tables twice over
  bool searchedSideBySide_;  // and of kSearched tables
  int pause_ = 0;       // tables to draw one at a time before going side by side again
  bool plain_ = false;  // the memo missed most cells: every cell searched afresh
  long long cells_ = 0;          // cells drawn
  long long windowCells_ = -1;   // cells and memo misses when the table was found full
  long long windowMisses_ = 0;
  kernel::Scratch<int> work_;    // kLanes x C column totals still to be distributed
  kernel::Scratch<int> states_;  // states_[begin_ - 1] is the current state
  int begin_ = 1;                // next state not yet taken
  int end_ = 1;                  // states computed: states_[1 ... end_ - 1]
};

}  // namespace tallygrid
