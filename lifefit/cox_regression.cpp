// Proportional-hazards (Cox) regression with Breslow's rule for ties, by
// Newton-Raphson on the log partial likelihood from beta = 0.
//
// For every subject i the risk set R_i = {j : t_j >= t_i} enters through
//   s_i = sum w_j,  xbar_i = sum w_j x_j / s_i,
//   A_i / s_i = sum w_j (x_j - xbar_i)(x_j - xbar_i)' / s_i
//             = sum w_j x_j x_j' / s_i - xbar_i xbar_i',
// with w_j = exp(beta'x_j); score g = sum_i status_i (x_i - xbar_i) and
// Hessian H = -sum_i status_i A_i / s_i. Visiting the subjects from the
// largest time down, the risk-set sums of w, w x and w x x' grow by the
// subjects of each distinct time (tied times share one risk set), so after
// one sort a pass costs O(n p^2) instead of the O(n^2 p^2) of summing every
// risk set afresh; the results agree with the direct sums to rounding. The
// covariates are centred first: g and H do not change under a shift of x
// (the shift cancels in x - xbar and multiplies every weight by the same
// factor), and centring keeps the second-moment form from cancelling.
#include <cmath>
#include <limits>
#include <new>

#include "kernel/elementary_blocks.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "internal.h"
#include "lifefit.h"

namespace {

constexpr double kConvergence = 1e-6;

// Subjects whose weights are formed together, ahead of the risk-set sums
// that use them (lifefit::kCoxWeightBlock): their covariates are read from
// memory once per pass, for the weights, in runs long enough for the
// processor to fetch ahead, and found in the cache by the sums.
constexpr int kWeightBlock = lifefit::kCoxWeightBlock;

// Subjects ahead of the one being copied whose values are requested early:
// past the cache the gather is bound by how many reads are in flight.
constexpr int kGatherAhead = 32;

inline void PrefetchRead(const double* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// Columns of n doubles taken as blocks of whole columns, each block at most
// blockBytes when a column fits twice (two columns at least per block), and
// no block larger than its columns need (lifefit::kCoxBlockBytes, just under
// 32 MiB, by default). A common allocator maps every block above a threshold
// afresh and unmaps it at release; the threshold follows the largest mapped
// block released, up to 32 MiB, and the heap's free top goes back to the
// system once it exceeds twice the threshold. A call whose scratch in all
// (about 8n(p + 2) bytes) stays under twice its largest block therefore
// works, from the second call on, in pages the heap keeps (10^6 subjects and
// p = 5: blocks of 4 and 2 columns, 56 MB in all), where one block for all of
// the copy is mapped and zero-filled afresh at every call.
class ColumnBlocks {
 public:
  ColumnBlocks(long long columns, long long n, long long blockBytes) noexcept
      : n_(n),
        perBlock_(PerBlock(n, blockBytes)),
        count_(columns > 0 ? (columns + perBlock_ - 1) / perBlock_ : 0),
        blocks_(count_) {
    if (!blocks_.ok()) return;
    for (long long b = 0; b < count_; ++b) blocks_[b] = nullptr;
    for (long long b = 0; b < count_; ++b) {
      const long long rest = columns - b * perBlock_;
      bool ok = false;
      const std::size_t bytes =
          kernel::ScratchBytes(rest < perBlock_ ? rest : perBlock_, n, 1, sizeof(double), ok);
      blocks_[b] = ok ? static_cast<double*>(kernel::ScratchAllocate(bytes)) : nullptr;
      if (blocks_[b] == nullptr) return;
    }
    ok_ = true;
  }
  ~ColumnBlocks() {
    if (!blocks_.ok()) return;
    for (long long b = count_; b-- > 0;) kernel::ScratchRelease(blocks_[b]);
  }
  ColumnBlocks(const ColumnBlocks&) = delete;
  ColumnBlocks& operator=(const ColumnBlocks&) = delete;

  // Columns of length n in a full block.
  static long long PerBlock(long long n, long long blockBytes) noexcept {
    return n > 0 && blockBytes / (8 * n) > 2 ? blockBytes / (8 * n) : 2;
  }
  bool ok() const noexcept { return ok_; }
  double* Column(long long k) const noexcept { return blocks_[k / perBlock_] + (k % perBlock_) * n_; }

 private:
  long long n_, perBlock_, count_;
  kernel::Scratch<double*> blocks_;
  bool ok_ = false;
};

// The subjects as one Newton pass reads them: covariate k of subject i at
// x[k][i] (less mean[k] when the covariates are the caller's, already
// centred when they are a time-ordered copy), its status at d[i]. The
// distinct times are runs of consecutive subjects, visited in the order of
// the runs: run r is [bounds[r], bounds[r + 1]) when the runs go up the
// subjects, [bounds[r + 1], bounds[r]) when they go down; within a run the
// subjects are summed in increasing i.
struct Subjects {
  const double* const* x;
  const double* mean;  // nullptr: x is centred
  const double* d;
  const int* bounds;
  int n, p, runs;
  bool upward;
};

template <bool kCentred>
inline double Covariate(const Subjects& s, int i, int k) {
  const double v = s.x[k][i];
  return kCentred ? v : v - s.mean[k];
}

// w[i - from] = exp(beta'x_i) for i in [from, to).
template <bool kCentred>
void Weights(const Subjects& s, const double* beta, int from, int to, double* w) {
  const int m = to - from;
  for (int j = 0; j < m; ++j) w[j] = 0.0;
  for (int k = 0; k < s.p; ++k) {
    const double b = beta[k];
    for (int j = 0; j < m; ++j) w[j] += b * Covariate<kCentred>(s, from + j, k);
  }
  kernel::Exps(w, m, w);
}

// The score g and the information's negative H (lower triangle) of one pass
// at beta, the risk sets summed from the largest time down.
template <bool kCentred>
void RiskSetPass(const Subjects& s, const double* beta, double* w, double* s1, double* s2,
                 double* xbar, double* v, double* g, double* H) {
  const int p = s.p;
  const long long pp = static_cast<long long>(p) * p;
  double s0 = 0.0;
  for (int k = 0; k < p; ++k) s1[k] = 0.0;
  for (long long e = 0; e < pp; ++e) s2[e] = 0.0;
  // Weights held for subjects [wFrom, wTo), refilled by blocks that reach
  // ahead in the direction the runs go.
  int wFrom = 0, wTo = 0;
  for (int r = 0; r < s.runs; ++r) {
    const int lo = s.upward ? s.bounds[r] : s.bounds[r + 1];
    const int hi = s.upward ? s.bounds[r + 1] : s.bounds[r];
    for (int i = lo; i < hi;) {
      if (i < wFrom || i >= wTo) {
        if (s.upward) {
          wFrom = i;
          wTo = i + kWeightBlock < s.n ? i + kWeightBlock : s.n;
        } else {
          wTo = i + kWeightBlock < hi ? i + kWeightBlock : hi;
          wFrom = wTo - kWeightBlock > 0 ? wTo - kWeightBlock : 0;
        }
        Weights<kCentred>(s, beta, wFrom, wTo, w);
      }
      const int end = hi < wTo ? hi : wTo;
      for (; i < end; ++i) {
        const double wi = w[i - wFrom];
        s0 += wi;
        for (int k = 0; k < p; ++k) {
          const double xk = Covariate<kCentred>(s, i, k);
          const double wx = wi * xk;
          s1[k] += wx;
          for (int l = 0; l <= k; ++l) s2[k + l * p] += wx * Covariate<kCentred>(s, i, l);
        }
      }
    }
    // The subjects of one time share xbar and A / s, formed once.
    for (int k = 0; k < p; ++k) xbar[k] = s1[k] / s0;
    for (int k = 0; k < p; ++k) {
      for (int l = 0; l <= k; ++l) v[k + l * p] = s2[k + l * p] / s0 - xbar[k] * xbar[l];
    }
    for (int i = lo; i < hi; ++i) {
      const double d = s.d[i];
      for (int k = 0; k < p; ++k) g[k] += (Covariate<kCentred>(s, i, k) - xbar[k]) * d;
      for (int k = 0; k < p; ++k) {
        for (int l = 0; l <= k; ++l) H[k + l * p] -= v[k + l * p] * d;
      }
    }
  }
}

}  // namespace

namespace lifefit {

int CoxRegression(const double* times, const double* status, const double* covariates,
                  double* beta, double* information, int n, int p, int* iterations,
                  int kMaxPasses, long long blockBytes) {
  if (n < 0 || p < 0) return STATLIBS_NO_MEMORY;
  const long long pp = static_cast<long long>(p) * p;
  kernel::Scratch<double> g(p);
  kernel::Scratch<double> delta(p);
  kernel::Scratch<double> H(pp);
  kernel::Scratch<double> Hinv(pp);
  kernel::Scratch<double> w(kWeightBlock);
  kernel::Scratch<double> s1(p);
  kernel::Scratch<double> s2(pp);
  kernel::Scratch<double> xbar(p);
  kernel::Scratch<double> v(pp);
  kernel::Scratch<double> mean(p);
  kernel::Scratch<int> bounds(static_cast<long long>(n) + 1);
  if (!g.ok() || !delta.ok() || !H.ok() || !Hinv.ok() || !w.ok() || !s1.ok() || !s2.ok() ||
      !xbar.ok() || !v.ok() || !mean.ok() || !bounds.ok())
    return STATLIBS_NO_MEMORY;

  for (int k = 0; k < p; ++k) {
    const double* col = covariates + static_cast<long long>(k) * n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += col[i];
    mean[k] = sum / n;
  }

  // Subjects from the largest time down, NaN times last, tied times in the
  // order of the observations (a total order, so the risk-set sums run
  // through a tie in the same order whatever the standard library). A
  // subject with a NaN time has an empty risk set, which makes the score and
  // the information NaN whatever the rest.
  bool nanTime = false;
  for (int i = 0; i < n; ++i) nanTime = nanTime || std::isnan(times[i]);
  // Subjects given in time order (either way) are read where they are, the
  // covariates centred as they are read: the runs of equal times go up the
  // subjects, or down them. Otherwise the statuses and centred covariates
  // are copied once into that order and the runs found from the sorted
  // times, so that every Newton pass reads in sequence: through an index,
  // each pass past the cache would wait on memory for every subject.
  bool falling = true;
  bool rising = true;
  for (int i = 1; i < n; ++i) {
    falling = falling && times[i - 1] >= times[i];
    rising = rising && times[i - 1] <= times[i];
  }
  const bool inPlace = !nanTime && (falling || rising);
  const bool copied = !inPlace && !nanTime;
  kernel::Scratch<const double*> columns(p);
  if (!columns.ok()) return STATLIBS_NO_MEMORY;
  for (int k = 0; k < p; ++k) columns[k] = covariates + static_cast<long long>(k) * n;
  Subjects subjects{columns.get(), mean.get(), status, bounds.get(), n, p, 0, true};
  if (inPlace) {
    int runs = 0;
    if (n > 0) {
      if (falling) {
        bounds[runs++] = 0;
        for (int i = 1; i < n; ++i) {
          if (times[i] != times[i - 1]) bounds[runs++] = i;
        }
        bounds[runs] = n;
      } else {
        subjects.upward = false;
        bounds[runs++] = n;
        for (int i = n - 1; i > 0; --i) {
          if (times[i - 1] != times[i]) bounds[runs++] = i;
        }
        bounds[runs] = 0;
      }
    }
    subjects.runs = runs;
  }
  // The copy (p covariate columns and the statuses) and, before it, the
  // sort's records and their workspace (n records of two columns' size
  // each) share the blocks: every page a call takes afresh is mapped and
  // zero-filled, about 0.4 ms a megabyte, as much as a Newton pass costs
  // for the subjects it holds.
  const long long perBlock = ColumnBlocks::PerBlock(n, blockBytes);
  const long long sortColumns = perBlock >= 4 ? 4 : perBlock + 2;
  ColumnBlocks copy(copied ? (p + 1 > sortColumns ? p + 1 : sortColumns) : 0, n,
                    blockBytes);
  kernel::Scratch<int> order(copied ? n : 0);
  if (!copy.ok() || !order.ok()) return STATLIBS_NO_MEMORY;
  if (copied) {
    // A stable sort on -t gives the order: equal times (-0 and +0 alike)
    // keep increasing observation index.
    {
      kernel::Scratch<std::uint32_t> counts(static_cast<long long>(kRadixCountWords));
      if (!counts.ok()) return STATLIBS_NO_MEMORY;
      KeyedValue* keyed = static_cast<KeyedValue*>(static_cast<void*>(copy.Column(0)));
      KeyedValue* spare =
          static_cast<KeyedValue*>(static_cast<void*>(copy.Column(perBlock >= 4 ? 2 : perBlock)));
      for (int i = 0; i < n; ++i) ::new (static_cast<void*>(keyed + i)) KeyedValue{-times[i], i};
      RadixSortByValue(keyed, spare, n, counts.get());
      int runs = 0;
      bounds[runs++] = 0;
      order[0] = keyed[0].element;
      for (int c = 1; c < n; ++c) {
        order[c] = keyed[c].element;
        if (keyed[c].value != keyed[c - 1].value) bounds[runs++] = c;
      }
      bounds[runs] = n;
      subjects.runs = runs;
    }
    // The records are spent: the blocks take the copy, one column at a
    // time, so that the column read at random stays in the cache.
    for (int k = 0; k <= p; ++k) {
      const double* from = k < p ? columns[k] : status;
      double* to = copy.Column(k);
      const double shift = k < p ? mean[k] : 0.0;
      for (int c = 0; c < n; ++c) {
        if (c + kGatherAhead < n) PrefetchRead(from + order[c + kGatherAhead]);
        const double value = k < p ? from[order[c]] - shift : from[order[c]];
        ::new (static_cast<void*>(to + c)) double(value);
      }
      if (k < p) columns[k] = to;
    }
    subjects.mean = nullptr;
    subjects.d = copy.Column(p);
  }

  for (int k = 0; k < p; ++k) beta[k] = 0.0;
  *iterations = 0;
  int result = STATLIBS_OK;
  for (int pass = 0;; ++pass) {
    if (pass == kMaxPasses) {
      result = STATLIBS_ITERATION_LIMIT;
      break;
    }
    for (int k = 0; k < p; ++k) g[k] = 0.0;
    for (long long e = 0; e < pp; ++e) H[e] = 0.0;
    if (nanTime) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      for (int k = 0; k < p; ++k) g[k] = nan;
      for (long long e = 0; e < pp; ++e) H[e] = nan;
    } else {
      if (subjects.mean == nullptr) {
        RiskSetPass<true>(subjects, beta, w.get(), s1.get(), s2.get(), xbar.get(), v.get(),
                          g.get(), H.get());
      } else {
        RiskSetPass<false>(subjects, beta, w.get(), s1.get(), s2.get(), xbar.get(), v.get(),
                           g.get(), H.get());
      }
      for (int k = 0; k < p; ++k) {
        for (int l = k + 1; l < p; ++l) H[k + l * p] = H[l + k * p];
      }
    }
    const int status_ = kernel::InvertMatrix(H.get(), Hinv.get(), p);
    if (status_ != 0) {
      result = status_;
      break;
    }
    kernel::MatMul(Hinv.get(), g.get(), delta.get(), p, p, 1);
    for (int k = 0; k < p; ++k) beta[k] = beta[k] - delta[k];
    ++*iterations;
    if (!(kernel::SumOfSquares(g.get(), p) > kConvergence)) break;
  }
  for (int k = 0; k < p; ++k) information[k] = -H[k + k * p];
  return result;
}

}  // namespace lifefit

extern "C" {

// At most 1000 Newton passes; the unbounded loop could otherwise run for
// ever on data whose score neither converges nor turns NaN.
STATLIBS_API int STATLIBS_CALL CoxHazard(const double* times, const double* status,
                                         const double* covariates, double* beta,
                                         double* information, int n, int p, int* iterations) {
  return lifefit::CoxRegression(times, status, covariates, beta, information, n, p, iterations,
                                1000);
}

}  // extern "C"
