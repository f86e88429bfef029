// Lifetime fits whose maximum-likelihood estimates are found by search:
// gamma (a grid over scale and shape refined in four passes), lognormal and
// log-logistic (a grid over mu and sigma of ln t, then Newton-Raphson).
//
// A grid search keeps the first point whose log-likelihood is strictly
// greater than the best so far, so it ends at the first grid point (in grid
// order) that attains the largest value, provided that value beats the
// starting best. That point is found here without evaluating every point:
// each point has a cheap upper bound of its log-likelihood (the censored
// terms ln S are never positive, and the event terms are bounded in closed
// form), the points are visited in decreasing order of bound, each visited
// point is evaluated with the full formula (abandoned once the terms summed
// so far put it below the best value found, which the remaining
// non-positive terms can only lower), and the visit stops when the bound,
// plus a margin for rounding, falls below the best value found. Every point
// that can attain the largest value is therefore evaluated exactly, and the
// first of them in grid order is the result the full scan gives. The bounds
// hold for usual observations (status 0 or 1, time finite and positive); an
// unusual observation's terms are computed exactly at every point and enter
// the bound as they are, so that a few of them cost a few terms per point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/distributions.h"
#include "kernel/elementary.h"
#include "kernel/elementary_blocks.h"
#include "kernel/matrix.h"
#include "kernel/normal.h"
#include "kernel/scratch.h"
#include "lifefit.h"
#include "likelihood_terms.h"

namespace lifefit {

double VectorMax(const double* v, int n) {
  double best = v[0];
  for (int i = 1; i < n; ++i) {
    if (v[i] > best) best = v[i];
  }
  return best;
}

double GammaLogLikelihood(const double* times, const double* status, int n, double theta,
                          double k, double d) {
  double A = 0.0, B = 0.0, C = 0.0;
  for (int i = 0; i < n; ++i) A += status[i] * kernel::Log(times[i]);
  for (int i = 0; i < n; ++i) B += status[i] * times[i];
  for (int i = 0; i < n; ++i) {
    const double S = terms::GammaSurvivor(kernel::GammaPCoarse(k, times[i] / theta));
    C += terms::CensoredTerm(S, status[i]);
  }
  return terms::GammaValue(terms::GammaHead(k, theta, A, B), C, terms::GammaScalePart(theta, d, k),
                           terms::GammaShapePart(kernel::LogGamma(k), d));
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A usual observation: status exactly 0 or 1, time finite and positive.
// The bounds below hold for usual observations; every other one is
// evaluated exactly at each point.
bool Usual(double time, double status) {
  return (status == 0.0 || status == 1.0) && time > 0.0 && std::isfinite(time);
}

// Branch and bound over `count` points in grid order. bound(p) is an upper
// bound of point p's value, rounding included (NaN or -inf when its value is
// certain to be NaN or -inf, which never wins); refine(p) one at most as
// large, computed only for the points whose bound reaches the floor; evaluate(p, floor) returns the value of p, or -inf once it
// is certain to lie below floor. Returns the first point in grid order with
// the largest value if that value is strictly greater than start, else -1;
// *value receives that value. order and bounds hold count entries each.
//
// The point of largest bound (the first of them) is visited first; then the
// points whose bound reaches the floor it leaves, usually a small part of
// the grid, go into a heap by bound (equal ones in grid order). The point on
// top is refined and goes back with its refined bound, or, already refined,
// is evaluated, until the bound on top falls below the floor. A point that
// can attain the largest value keeps bounds at or above every floor, so
// every such point is evaluated exactly.
template <class Bound, class Refine, class Evaluate>
int BestPoint(int count, double start, Bound bound, Refine refine, Evaluate evaluate, int* order,
              double* bounds, double* value) {
  *value = -kInf;
  // Nothing is strictly greater than NaN or +inf.
  if (std::isnan(start) || start == kInf) return -1;
  int top = -1;
  for (int p = 0; p < count; ++p) {
    const double b = bound(p);
    bounds[p] = b;
    if (b > -kInf && (top < 0 || b > bounds[top])) top = p;
  }
  double floor = start;
  int best = -1;
  double bestValue = -kInf;
  // Evaluates p; false once nothing can beat the best value found (+inf).
  auto visit = [&](int p) {
    const double v = evaluate(p, floor);
    if (!(v >= floor)) return true;
    if (v > floor) floor = v;
    if (v > start && (v > bestValue || (v == bestValue && p < best))) {
      bestValue = v;
      best = p;
      // Points of bound +inf come in grid order, and no other reaches +inf.
      if (bestValue == kInf) return false;
    }
    return true;
  };
  if (top >= 0 && !(bounds[top] < floor) && (!(refine(top) >= floor) || visit(top))) {
    // Heap entries 2p + 1 for a point whose bounds[p] holds its refined
    // bound, 2p for one whose bounds[p] holds its first bound: a max-heap of
    // (bound, then lowest index first).
    int kept = 0;
    for (int p = 0; p < count; ++p) {
      if (p != top && bounds[p] > -kInf && bounds[p] >= floor) order[kept++] = 2 * p;
    }
    auto later = [bounds](int a, int b) {
      const double x = bounds[a >> 1], y = bounds[b >> 1];
      return x < y || (x == y && a > b);
    };
    std::make_heap(order, order + kept, later);
    while (kept > 0) {
      std::pop_heap(order, order + kept, later);
      const int e = order[--kept], p = e >> 1;
      if (bounds[p] < floor) break;
      if (e & 1) {
        if (!visit(p)) break;
        continue;
      }
      // Refined, the point goes back into the heap if it still reaches the
      // floor.
      const double r = refine(p);
      if (!(r > -kInf && r >= floor)) continue;
      bounds[p] = r;
      order[kept++] = e | 1;
      std::push_heap(order, order + kept, later);
    }
  }
  *value = bestValue;
  return best;
}

// Relative rounding allowance of a sum of n terms.
double Allowance(int n) { return 1e-12 + 4e-15 * static_cast<double>(n); }

// The gamma fit's censored times kGroupBlock at a time.
constexpr int kGroupBlock = 32;

// ln S(x) = ln(1 - P(k, x)) (1e-9 in place of S = 0) of m <= kGroupBlock
// values x with their logarithms, over lanes with the bits of the scalar
// routines.
void Survivors(double k, double logGammaK, const double* x, const double* logX, int m,
               double* out, kernel::Lanes lanes) {
  kernel::GammaPsCoarse(k, logGammaK, x, logX, m, out, lanes);
  for (int b = 0; b < m; ++b) out[b] = terms::GammaSurvivor(out[b]);
  kernel::Logs(out, m, out, lanes);
}

}  // namespace

// ---- gamma ----

// The search of four passes. Returns false when scratch cannot be obtained;
// theta and k stay NaN when no first-pass point has a log-likelihood above
// -inf. The search starts below every value, so that the first evaluated
// point of the first pass with a value above -inf is the starting best,
// however low the log-likelihood of a large sample lies.
bool GammaSearch(const double* times, const double* status, int n, double* thetaOut,
                 double* kOut, long long cacheEntries) {
  *thetaOut = *kOut = NotANumber();
  if (n < 1) return true;
  double d = 0.0;
  for (int i = 0; i < n; ++i) d += status[i];
  const double T = VectorMax(times, n);
  double best = -kInf;
  double thetaStar = NotANumber(), kStar = NotANumber();
  double sTheta = T * 0.1, sK = 1.0;
  double A = 0.0, B = 0.0;
  for (int i = 0; i < n; ++i) A += status[i] * kernel::Log(times[i]);
  for (int i = 0; i < n; ++i) B += status[i] * times[i];

  constexpr int kMaxAxis = 4096;  // far above the 21 values a pass can hold
  kernel::Scratch<double> thetas(kMaxAxis);
  kernel::Scratch<double> ks(kMaxAxis);
  kernel::Scratch<int> order(static_cast<long long>(kMaxAxis) * 32);
  kernel::Scratch<double> bounds(static_cast<long long>(kMaxAxis) * 32);
  kernel::Scratch<int> byTime(n);
  kernel::Scratch<double> termOf(n);
  kernel::Scratch<int> groupEnd(n);
  kernel::Scratch<double> eventTimes(n);
  kernel::Scratch<int> odd(n);
  kernel::Scratch<int> summed(n);
  if (!thetas.ok() || !ks.ok() || !order.ok() || !bounds.ok() || !byTime.ok() || !termOf.ok() ||
      !groupEnd.ok() || !eventTimes.ok() || !odd.ok() || !summed.ok())
    return false;
  // Usual observations are censored (censored terms ln S <= 0) or events
  // (terms ln(S)*0, zero unless S is NaN or negative); the others (status not
  // 0 or 1, time not finite and positive) are evaluated exactly at every
  // point. summed lists, in index order, the observations whose terms the
  // log-likelihood adds: the usual censored ones and the unusual ones.
  int nc = 0, nOdd = 0, nSummed = 0, distinctEvents = 0;
  for (int i = 0; i < n; ++i) {
    if (!Usual(times[i], status[i])) {
      odd[nOdd++] = i;
      summed[nSummed++] = i;
    } else if (status[i] == 0.0) {
      byTime[nc++] = i;
      summed[nSummed++] = i;
    } else {
      eventTimes[distinctEvents++] = times[i];
    }
  }
  // Groups of equal censored times, largest first (their terms are equal),
  // and the distinct event times.
  int groups = 0;
  std::sort(byTime.get(), byTime.get() + nc, [times](int a, int b) {
    return times[a] > times[b] || (times[a] == times[b] && a < b);
  });
  for (int c = 0; c < nc; ++c) {
    if (c + 1 == nc || times[byTime[c + 1]] != times[byTime[c]]) groupEnd[groups++] = c + 1;
  }
  std::sort(eventTimes.get(), eventTimes.get() + distinctEvents);
  distinctEvents = static_cast<int>(std::unique(eventTimes.get(), eventTimes.get() + distinctEvents) -
                                    eventTimes.get());
  // x = t/theta and ln x of every censored group, kept per value of theta of
  // a pass (the shape runs inside theta, so each row serves every shape);
  // only for moderate sizes, the values are the same without it.
  constexpr int kCacheRows = 32;
  const int cacheRows =
      static_cast<long long>(groups) * kCacheRows <= cacheEntries ? kCacheRows : 0;
  kernel::Scratch<double> xCache(static_cast<long long>(cacheRows) * groups);
  kernel::Scratch<double> logCache(static_cast<long long>(cacheRows) * groups);
  if (!xCache.ok() || !logCache.ok()) return false;
  bool rowReady[kCacheRows];
  const double allowance = Allowance(n);
  const kernel::Lanes lanes = kernel::WidestLanes();

  for (int pass = 0; pass < 4; ++pass) {
    double thFrom, thTo, kFrom, kTo;
    if (pass == 0) {
      thFrom = 1.0;
      thTo = T;
      kFrom = 0.0001;
      kTo = 10.0;
    } else {
      if (std::isnan(thetaStar)) break;
      thFrom = thetaStar - sTheta;
      thTo = thetaStar + sTheta;
      kFrom = kStar - sK;
      kTo = kStar + sK;
      sTheta *= 0.1;
      sK *= 0.1;
    }
    int nt = 0, nk = 0;
    for (double th = thFrom; th < thTo && nt < kMaxAxis; th += sTheta) thetas[nt++] = th;
    for (double k = kFrom; k < kTo && nk < 32; k += sK) ks[nk++] = k;
    const int count = nt * nk;
    if (count == 0) continue;
    // The terms ln(S)*(1 - status) of the unusual observations at a point:
    // stored in termOf, with their sum and the sum of their magnitudes.
    auto oddTerms = [&](double th, double k, double lgk, double* magnitude) {
      double sum = 0.0, mag = 0.0;
      for (int u = 0; u < nOdd; ++u) {
        const int i = odd[u];
        const double x = times[i] / th;
        const double S = terms::GammaSurvivor(kernel::GammaPCoarseGivenLogs(k, lgk, x, kernel::Log(x)));
        const double term = terms::CensoredTerm(S, status[i]);
        termOf[i] = term;
        sum += term;
        mag += std::fabs(term);
      }
      *magnitude = mag;
      return sum;
    };
    // Head of the log-likelihood with every usual censored term at its
    // largest possible value 0 (ln(1 - P) <= 0 for P in [0, 1]) and the
    // unusual terms as they are, with a rounding allowance for their sum.
    auto closing = [&](int p, double C) {
      const double th = thetas[p / nk], k = ks[p % nk];
      return terms::GammaValue(terms::GammaHead(k, th, A, B), C, terms::GammaScalePart(th, d, k),
                               terms::GammaShapePart(kernel::LogGamma(k), d));
    };
    auto bound = [&](int p) {
      double C = 0.0;
      if (nOdd > 0) {
        const double k = ks[p % nk];
        double mag;
        C = oddTerms(thetas[p / nk], k, kernel::LogGamma(k), &mag);
        C += allowance * mag;
      }
      const double h = closing(p, C);
      return h + std::fabs(h) * 1e-12 + 1e-9;
    };
    for (int r = 0; r < cacheRows; ++r) rowReady[r] = false;
    // The censored terms are computed from the largest time down, where
    // ln S is most negative, so that a point that cannot reach the floor is
    // abandoned early; the terms are kept and summed in index order once all
    // are known. Dropping terms that are never positive can only raise the
    // sum, so the partial sum (with a rounding allowance for the different
    // order) bounds the final one from above.
    auto evaluate = [&](int p, double floor) {
      const int row = p / nk;
      const double th = thetas[row], k = ks[p % nk];
      // The parts of the value fixed at this point.
      const double lgk = kernel::LogGamma(k);
      const double head = terms::GammaHead(k, th, A, B);
      const double scaleTerm = terms::GammaScalePart(th, d, k);
      const double gammaTerm = terms::GammaShapePart(lgk, d);
      double oddMagnitude = 0.0;
      const double oddSum = nOdd > 0 ? oddTerms(th, k, lgk, &oddMagnitude) : 0.0;
      const bool cached = row < cacheRows;
      double* xs = cached ? xCache.get() + static_cast<long long>(row) * groups : nullptr;
      double* logs = cached ? logCache.get() + static_cast<long long>(row) * groups : nullptr;
      if (cached && !rowReady[row]) {
        for (int g = 0, c = 0; g < groups; c = groupEnd[g++]) xs[g] = times[byTime[c]] / th;
        kernel::Logs(xs, groups, logs);
        rowReady[row] = true;
      }
      // Groups kGroupBlock at a time: x and ln x (from the row's cache or
      // over lanes), P, S and ln S over lanes (the bits of the scalar
      // routines), then each group's term in turn, as one group at a time
      // would form it, and the test for abandoning the point.
      double xBlock[kGroupBlock], lxBlock[kGroupBlock], sBlock[kGroupBlock];
      double partial = 0.0;
      for (int g0 = 0; g0 < groups; g0 += kGroupBlock) {
        const int m = std::min(kGroupBlock, groups - g0);
        const double* xb = xBlock;
        const double* lxb = lxBlock;
        if (cached) {
          xb = xs + g0;
          lxb = logs + g0;
        } else {
          for (int b = 0; b < m; ++b) {
            const int g = g0 + b;
            xBlock[b] = times[byTime[g == 0 ? 0 : groupEnd[g - 1]]] / th;
          }
          kernel::Logs(xBlock, m, lxBlock, lanes);
        }
        Survivors(k, lgk, xb, lxb, m, sBlock, lanes);
        for (int b = 0; b < m; ++b) {
          // Equal times give equal terms: one evaluation per distinct time.
          const int g = g0 + b, c = g == 0 ? 0 : groupEnd[g - 1];
          const double term = terms::CensoredTermGivenLog(sBlock[b], 0.0);  // usual censored: status 0
          const int e = groupEnd[g];
          for (int q = c; q < e; ++q) termOf[byTime[q]] = term;
          partial += term * (e - c);
        }
        const double top = terms::GammaValue(
            head, (partial + oddSum) + allowance * (std::fabs(partial) + oddMagnitude), scaleTerm,
            gammaTerm);
        if (top + std::fabs(top) * 1e-12 + 1e-9 < floor) return -kInf;
      }
      double C = 0.0;
      for (int j = 0; j < nSummed; ++j) C += termOf[summed[j]];
      const double l = terms::GammaValue(head, C, scaleTerm, gammaTerm);
      if (!(l >= floor)) return l;
      // A usual event's term is ln(S)*0, which is 0 unless S is NaN,
      // negative or infinite; equal event times give equal S.
      for (int j0 = 0; j0 < distinctEvents; j0 += kGroupBlock) {
        const int m = std::min(kGroupBlock, distinctEvents - j0);
        for (int b = 0; b < m; ++b) xBlock[b] = eventTimes[j0 + b] / th;
        kernel::Logs(xBlock, m, lxBlock, lanes);
        Survivors(k, lgk, xBlock, lxBlock, m, sBlock, lanes);
        for (int b = 0; b < m; ++b) {
          if (std::isnan(terms::CensoredTermGivenLog(sBlock[b], 1.0))) return NotANumber();
        }
      }
      return l;
    };
    double v;
    const int p = BestPoint(
        count, best, bound, bound, evaluate, order.get(), bounds.get(), &v);
    if (p >= 0) {
      best = v;
      thetaStar = thetas[p / nk];
      kStar = ks[p % nk];
    }
  }
  *thetaOut = thetaStar;
  *kOut = kStar;
  return true;
}

// ---- lognormal and log-logistic ----

namespace {

using Model = LocationScaleModel;

constexpr double kInvSqrt2Pi = 0.3989422804014327;

// Grid log-likelihood of the model at (mu, sigma), in index order.
double GridLogLikelihood(Model model, const double* y, const double* status, int n, double D,
                         double mu, double sigma) {
  const bool lognormal = model == Model::kLognormal;
  double events = 0.0, censored = 0.0;
  for (int i = 0; i < n; ++i) {
    const double z = terms::Standardised(y[i], mu, sigma);
    events += lognormal ? terms::LognormalEventTerm(z, status[i])
                        : terms::LogisticEventTerm(z, status[i]);
  }
  for (int i = 0; i < n; ++i) {
    // A lognormal event's term is ln(S)*0 with S in [1e-6, 1], a zero of
    // either sign, which leaves the sum (never -0) as it is.
    if (lognormal && status[i] == 1.0) continue;
    const double z = terms::Standardised(y[i], mu, sigma);
    censored += lognormal ? terms::CensoredTerm(terms::LognormalSurvivor(z), status[i])
                          : terms::LogisticCensoredTerm(z, status[i]);
  }
  return terms::WithCensored(
      lognormal, terms::WithEvents(lognormal, terms::LocationScaleHead(D, sigma), events), censored);
}

// Lines c + s z that bound a term of the log-likelihood from above, line j
// serving the z in [breaks[j - 1], breaks[j]) (the first from -inf, the last
// to +inf). Tangents of a concave term bound it everywhere; the lines are
// ordered by decreasing slope and each break is where the next tangent
// becomes the smaller.
constexpr int kMaxLines = 40;
struct Lines {
  int count = 0;
  double c[kMaxLines], s[kMaxLines], breaks[kMaxLines - 1];
  void Add(double cj, double sj) {
    c[count] = cj;
    s[count] = sj;
    ++count;
  }
  void Intersect() {
    for (int j = 0; j + 1 < count; ++j) breaks[j] = (c[j + 1] - c[j]) / (s[j] - s[j + 1]);
  }
};

// Tangent points of the log-logistic terms: -8, -7.5, ..., 8.
constexpr int kLogisticPoints = 33;
double LogisticAt(int j) { return -8.0 + 0.5 * j; }

// The log-logistic event term z - 2 ln(e^z + 1): tangents between the
// asymptotes z and -z.
Lines LogisticEventLines() {
  Lines t;
  t.Add(0.0, 1.0);
  for (int j = 0; j < kLogisticPoints; ++j) {
    const double a = LogisticAt(j);
    const double p = 1.0 / (1.0 + kernel::Exp(-a));
    const double f = a - 2.0 * kernel::Log1p(kernel::Exp(a));
    const double slope = 1.0 - 2.0 * p;
    t.Add(f - a * slope, slope);
  }
  t.Add(0.0, -1.0);
  t.Intersect();
  return t;
}

// The log-logistic censored term as the log-likelihood adds it, -ln(e^z + 1):
// tangents between the asymptotes 0 and -z.
Lines LogisticCensoredLines() {
  Lines t;
  t.Add(0.0, 0.0);
  for (int j = 0; j < kLogisticPoints; ++j) {
    const double a = LogisticAt(j);
    const double p = 1.0 / (1.0 + kernel::Exp(-a));
    const double f = -kernel::Log1p(kernel::Exp(a));
    t.Add(f + a * p, -p);
  }
  t.Add(0.0, -1.0);
  t.Intersect();
  return t;
}

// Where the lognormal censored lines end: from here on ln(1 - Phi(z)) is
// bounded by its value here (it decreases, and the floor 1e-6 of S lies
// below it).
constexpr double kLognormalLinesEnd = 4.5;

// The lognormal censored term ln(1 - Phi(z)), concave: the asymptote 0,
// tangents at -3, -2.75, ..., 4, and from kLognormalLinesEnd on the constant
// ln(1 - Phi(4.5)) (S = 3.4e-6, above the floor 1e-6), raised by 1e-6.
Lines LognormalCensoredLines() {
  Lines t;
  t.Add(0.0, 0.0);
  for (int j = 0; j <= 28; ++j) {
    const double a = -3.0 + 0.25 * j;
    const double S = 1.0 - kernel::NormalCdf(a);
    const double slope = -(kernel::Exp(-0.5 * a * a) * kInvSqrt2Pi) / S;
    t.Add(kernel::Log(S) - a * slope, slope);
  }
  t.Add(kernel::Log(1.0 - kernel::NormalCdf(kLognormalLinesEnd)) + 1e-6, 0.0);
  t.Intersect();
  t.breaks[t.count - 2] = kLognormalLinesEnd;
  return t;
}

// Sorted values v[0..m) with prefix sums pre[0..m] (pre[k] the sum of the
// first k, rounded as summed): the sum over v of line j's value at
// z = (v - mu) / sigma, j the line of z's range (a range boundary rounded
// either way moves a value to a neighbouring line, which bounds it too).
// *magnitude accumulates what scales the rounding of the bounded terms and
// of this sum, *slack the rounding of the prefix sums (prefixError bounds
// that of each prefix sum).
double LineSum(const Lines& L, const double* v, const double* pre, int m, double mu, double sigma,
               double prefixError, double* magnitude, double* slack) {
  double sum = 0.0, mag = 0.0, sl = 0.0;
  const double* lo = v;
  const double* end = v + m;
  for (int j = 0; j < L.count && lo < end; ++j) {
    const double* hi = j + 1 < L.count ? std::lower_bound(lo, end, mu + sigma * L.breaks[j]) : end;
    const long long k = hi - lo;
    if (k > 0) {
      const double cnt = static_cast<double>(k);
      const double span = pre[hi - v] - pre[lo - v];
      const double sz = (span - cnt * mu) / sigma;
      sum += L.c[j] * cnt + L.s[j] * sz;
      mag += (std::fabs(L.c[j]) + 2.0) * cnt + 3.0 * (1.0 + std::fabs(L.s[j])) * std::fabs(sz);
      sl += std::fabs(L.s[j]) * (2.0 * prefixError + 4e-16 * (std::fabs(span) + cnt * std::fabs(mu))) /
            sigma;
    }
    lo = hi;
  }
  *magnitude += mag;
  *slack += sl;
  return sum;
}

// The same with a single line for every value, the line of the range of the
// mean z (total the sum of the values): a weaker bound in constant time,
// valid where that line bounds the term at every value.
// Only the first `usable` lines are chosen from.
double OneLineSum(const Lines& L, int usable, int m, double total, double mu, double sigma,
                  double prefixError, double* magnitude, double* slack) {
  if (m == 0) return 0.0;
  const double cnt = static_cast<double>(m);
  const double sz = (total - cnt * mu) / sigma;
  const double mean = sz / cnt;
  // The first line whose range ends above the mean (NaN: the first line).
  int j = static_cast<int>(std::upper_bound(L.breaks, L.breaks + usable - 1, mean) - L.breaks);
  *magnitude += (std::fabs(L.c[j]) + 2.0) * cnt + 3.0 * (1.0 + std::fabs(L.s[j])) * std::fabs(sz);
  *slack += std::fabs(L.s[j]) * (2.0 * prefixError + 4e-16 * (std::fabs(total) + cnt * std::fabs(mu))) /
            sigma;
  return L.c[j] * cnt + L.s[j] * sz;
}

// OneLineSum along a row of the grid, with 1 / sigma given and the line
// carried from the last call (along a row the mean z moves one way, so the
// line moves a few steps at most).
struct OneLineWalk {
  const Lines& L;
  int usable, m, j;
  double total, prefixError, inverseCount;
  OneLineWalk(const Lines& lines, int usableLines, int count, double sum, double error)
      : L(lines), usable(usableLines), m(count), j(0), total(sum), prefixError(error),
        inverseCount(count > 0 ? 1.0 / count : 0.0) {}
  double Sum(double mu, double inverseSigma, double* magnitude, double* slack) {
    if (m == 0) return 0.0;
    const double cnt = static_cast<double>(m);
    const double sz = (total - cnt * mu) * inverseSigma;
    const double mean = sz * inverseCount;
    while (j > 0 && mean < L.breaks[j - 1]) --j;
    while (j + 1 < usable && !(mean < L.breaks[j])) ++j;
    *magnitude += (std::fabs(L.c[j]) + 2.0) * cnt + 3.0 * (1.0 + std::fabs(L.s[j])) * std::fabs(sz);
    *slack += std::fabs(L.s[j]) *
              (2.0 * prefixError + 4e-16 * (std::fabs(total) + cnt * std::fabs(mu))) * inverseSigma;
    return L.c[j] * cnt + L.s[j] * sz;
  }
};

// The prefix sums of sorted v[0..m) into pre[0..m], and a bound of the
// rounding of each: (k + 1) units in the last place of the sum of |v|.
double PrefixSums(const double* v, int m, double* pre) {
  pre[0] = 0.0;
  double absolute = 0.0;
  for (int a = 0; a < m; ++a) {
    pre[a + 1] = pre[a] + v[a];
    absolute += std::fabs(v[a]);
  }
  return 2.3e-16 * (static_cast<double>(m) + 1.0) * absolute * (1.0 + 1e-6);
}

// Newton-Raphson from (mu, sigma) on the censored log-likelihood; a singular
// Hessian ends it with the estimate of the last step.
void Newton(Model model, const double* y, const double* status, int n, double D, double* muIo,
            double* sigmaIo) {
  double mu = *muIo, sigma = *sigmaIo;
  double mu0 = mu, sigma0 = sigma;
  for (int counter = 0; counter <= 1000;) {
    double G1 = 0.0, G2 = 0.0, K11 = 0.0, K12 = 0.0, K22 = 0.0;
    for (int i = 0; i < n; ++i) {
      const double z = terms::Standardised(y[i], mu, sigma);
      double u1, u2;
      // Each observation contributes the form of its status.
      if (model == Model::kLognormal) {
        if (status[i] == 1.0) {
          u1 = -z;
          u2 = -1.0;
        } else {
          const double phi = kernel::Exp(-0.5 * z * z) * kInvSqrt2Pi;
          const double S = 1.0 - kernel::NormalCdf(z);
          const double r = -phi / S;
          u1 = r;
          u2 = (-z) * r - r * r;
        }
      } else {
        const double ez = kernel::Exp(z);
        const double p = ez / (ez + 1.0);
        if (status[i] == 1.0) {
          u1 = 1.0 - 2.0 * p;
          u2 = -2.0 * p * (1.0 - p);
        } else {
          u1 = -p;
          u2 = -ez / (ez + 1.0) / (ez + 1.0);
        }
      }
      G1 += u1;
      G2 += z * u1;
      K11 += u2;
      K12 += z * u2;
      K22 += z * z * u2;
    }
    double H[4];
    H[0] = K11 / sigma / sigma;
    H[1] = H[2] = (G1 + K12) / sigma / sigma;
    H[3] = (2.0 * G2 + D + K22) / sigma / sigma;
    const double g1 = G1 / sigma;
    const double g2 = D / sigma + G2 / sigma;
    double X[4];
    kernel::SetIdentity(X, 2);
    if (kernel::SolveLinear(H, X, 2, 2, 1e-6) != 0) break;
    mu = mu + X[0] * g1 + X[2] * g2;
    sigma = sigma + X[1] * g1 + X[3] * g2;
    if (std::fabs((mu - mu0) / mu) <= 1e-6 && std::fabs((sigma - sigma0) / sigma) <= 1e-6) break;
    mu0 = mu;
    sigma0 = sigma;
    ++counter;
  }
  *muIo = mu;
  *sigmaIo = sigma;
}

}  // namespace

namespace {

// The events-sum (events) or censored-sum terms of the observations
// index[0..count), count <= kTermBlock, at (mu, sigma), as eventTerm and
// censoredTerm of LocationScaleSearch form them one by one: the standard
// scores, then e^z and ln(e^z + 1) (log-logistic) or Phi(z) and ln S
// (lognormal censored terms) over lanes.
constexpr int kTermBlock = 32;

void TermBlock(bool lognormal, bool events, const double* y, const double* status, const int* index,
               int count, double mu, double sigma, double* out) {
  double z[kTermBlock], v[kTermBlock];
  for (int k = 0; k < count; ++k) z[k] = terms::Standardised(y[index[k]], mu, sigma);
  if (lognormal && events) {
    for (int k = 0; k < count; ++k) out[k] = terms::LognormalEventTerm(z[k], status[index[k]]);
    return;
  }
  if (lognormal) {
    kernel::NormalCdfs(z, count, v);
    for (int k = 0; k < count; ++k) v[k] = terms::LognormalSurvivorGivenCdf(v[k]);
    kernel::Logs(v, count, v);
    for (int k = 0; k < count; ++k) out[k] = terms::CensoredTermGivenLog(v[k], status[index[k]]);
    return;
  }
  kernel::Exps(z, count, v);
  for (int k = 0; k < count; ++k) v[k] = v[k] + 1.0;
  kernel::Logs(v, count, v);  // ln(e^z + 1)
  for (int k = 0; k < count; ++k) {
    const double s = status[index[k]];
    out[k] = events ? terms::LogisticEventTermGivenSoftplus(z[k], s, v[k])
                    : terms::LogisticCensoredTermGivenSoftplus(v[k], s);
  }
}

}  // namespace

bool LocationScaleSearch(Model model, const double* times, const double* status, int n,
                         double* muOut, double* sigmaOut, bool newton) {
  const double sigmaFrom = model == Model::kLognormal ? 0.001 : 0.1;
  const double sigmaTo = model == Model::kLognormal ? 6.0 : 5.0;
  int nSigma = 0, nMu = 0;
  for (double s = sigmaFrom; s <= sigmaTo; s += 0.01) ++nSigma;
  for (double m = -20.0; m <= 20.0; m += 0.5) ++nMu;
  const int count = nSigma * nMu;

  kernel::Scratch<double> y(n);
  kernel::Scratch<double> sigmas(nSigma);
  kernel::Scratch<double> mus(nMu);
  if (!y.ok() || !sigmas.ok() || !mus.ok()) return false;
  {
    int a = 0;
    for (double s = sigmaFrom; s <= sigmaTo; s += 0.01) sigmas[a++] = s;
    int b = 0;
    for (double m = -20.0; m <= 20.0; m += 0.5) mus[b++] = m;
  }
  for (int i = 0; i < n; ++i) y[i] = kernel::Log(times[i]);
  double D = 0.0;
  for (int i = 0; i < n; ++i) D += status[i];
  auto muOf = [&](int p) { return mus[p % nMu]; };
  auto sigmaOf = [&](int p) { return sigmas[p / nMu]; };

  const double first = GridLogLikelihood(model, y.get(), status, n, D, muOf(0), sigmaOf(0));
  int winner = -1;
  // Nothing is greater than a NaN starting value: no point can win then; with
  // no observation no point beats the first.
  if (!std::isnan(first) && n > 0) {
    const bool lognormal = model == Model::kLognormal;
    // The usual events' logarithms sorted, with prefix sums, for the bounds;
    // in index order, the observations each sum of the log-likelihood takes:
    // the events sum the usual events and the unusual observations, the
    // censored sum the usual censored ones and the unusual ones (in the
    // lognormal model those of status other than 1). The terms left out are
    // zeros of either sign, which leave a sum as it is.
    int ne = 0, nOdd = 0;
    for (int i = 0; i < n; ++i) {
      if (!Usual(times[i], status[i])) {
        ++nOdd;
      } else if (status[i] == 1.0) {
        ++ne;
      }
    }
    const int nc = n - ne - nOdd;  // usual censored
    kernel::Scratch<double> ev(ne);
    kernel::Scratch<double> prefix(static_cast<long long>(ne) + 1);
    kernel::Scratch<double> cv(nc);
    kernel::Scratch<double> cPrefix(static_cast<long long>(nc) + 1);
    kernel::Scratch<int> evIndex(ne + nOdd);
    kernel::Scratch<int> cenIndex(n - ne);
    kernel::Scratch<int> odd(nOdd);
    kernel::Scratch<int> order(count);
    kernel::Scratch<double> bounds(count);
    kernel::Scratch<double> heads(nSigma);
    kernel::Scratch<double> firstBounds(count);
    if (!ev.ok() || !prefix.ok() || !cv.ok() || !cPrefix.ok() || !evIndex.ok() || !cenIndex.ok() ||
        !odd.ok() || !order.ok() || !bounds.ok() || !heads.ok() || !firstBounds.ok())
      return false;
    int nEv = 0, nCen = 0;
    double yMax = -kInf;  // over the usual observations
    {
      int a = 0, c = 0, u = 0;
      for (int i = 0; i < n; ++i) {
        const bool usual = Usual(times[i], status[i]);
        if (usual) {
          yMax = std::max(yMax, y[i]);
          if (status[i] == 1.0) {
            ev[a++] = y[i];
          } else {
            cv[c++] = y[i];
          }
        } else {
          odd[u++] = i;
        }
        if (!usual || status[i] == 1.0) evIndex[nEv++] = i;
        if (usual ? status[i] == 0.0 : !lognormal || status[i] != 1.0) cenIndex[nCen++] = i;
      }
    }
    // The usual events' and the usual censored observations' logarithms
    // sorted, with prefix sums, for the bounds.
    std::sort(ev.get(), ev.get() + ne);
    std::sort(cv.get(), cv.get() + nc);
    const double eventPrefixError = PrefixSums(ev.get(), ne, prefix.get());
    const double censoredPrefixError = PrefixSums(cv.get(), nc, cPrefix.get());
    const double cvMax = nc > 0 ? cv[nc - 1] : -kInf;
    const double allowance = Allowance(n);
    for (int r = 0; r < nSigma; ++r) heads[r] = terms::LocationScaleHead(D, sigmas[r]);

    double eventMean = 0.0, eventSpread = 0.0;
    if (ne > 0) {
      eventMean = prefix[ne] / ne;
      for (int a = 0; a < ne; ++a) eventSpread += (ev[a] - eventMean) * (ev[a] - eventMean);
    }
    const Lines eventLines = LogisticEventLines();
    const Lines censoredLines = lognormal ? LognormalCensoredLines() : LogisticCensoredLines();

    // The terms of an observation, as the log-likelihood forms them: the one
    // it adds to the events sum and the one it adds to the censored sum.
    auto eventTerm = [&](int i, double mu, double sigma) {
      const double z = terms::Standardised(y[i], mu, sigma);
      return lognormal ? terms::LognormalEventTerm(z, status[i])
                       : terms::LogisticEventTerm(z, status[i]);
    };
    auto censoredTerm = [&](int i, double mu, double sigma) {
      const double z = terms::Standardised(y[i], mu, sigma);
      return lognormal ? terms::CensoredTerm(terms::LognormalSurvivor(z), status[i])
                       : terms::LogisticCensoredTerm(z, status[i]);
    };
    // What each sum contributes to the log-likelihood: -events/2 and
    // +censored (lognormal), +events and -censored (log-logistic).
    const double eventSign = lognormal ? -0.5 : 1.0, censoredSign = lognormal ? 1.0 : -1.0;

    // Contributions of known value to a bound, the infinite ones apart.
    struct Tally {
      double sum = 0.0, magnitude = 0.0;
      bool nan = false, up = false, down = false;
      void Add(double c, double m) {
        if (std::isnan(c)) {
          nan = true;
        } else if (c == kInf) {
          up = true;
        } else if (c == -kInf) {
          down = true;
        } else {
          sum += c;
          magnitude += m;
        }
      }
      void Add(double c) { Add(c, std::fabs(c)); }
    };

    // An upper bound of the value at p: the usual events and the usual
    // censored terms bounded by lines (tight: each value by the line of its
    // range, in O(lines log n); else one line for all, in constant time),
    // the unusual terms exact. A NaN term makes the value NaN, an infinite
    // one makes it that infinity or NaN. The rounding of the value is at
    // most allowance times |head| + |events bound| + |censored bound| (the
    // terms of each sum have one sign, so their sum of magnitudes is the
    // sum's; the bounded sum lies above the true one), plus that of the
    // lines' sums.
    auto boundAt = [&](double mu, double sigma, double head, bool tight) -> double {
      Tally t;
      t.Add(head);
      double magnitude = 0.0, slack = 0.0;
      if (lognormal) {
        const double q = (eventSpread + ne * (eventMean - mu) * (eventMean - mu)) / (sigma * sigma);
        t.Add(-0.5 * q);
      } else {
        // Every usual observation's e^z must stay finite, or the value is
        // NaN or -inf; e^z overflows beyond z = 709.79.
        if ((yMax - mu) / sigma > 709.79) return NotANumber();
        const double e = tight ? LineSum(eventLines, ev.get(), prefix.get(), ne, mu, sigma,
                                         eventPrefixError, &magnitude, &slack)
                               : OneLineSum(eventLines, eventLines.count, ne, prefix[ne], mu,
                                            sigma, eventPrefixError, &magnitude, &slack);
        t.Add(e, std::fabs(e));
      }
      double c = 0.0;
      if (tight) {
        c = LineSum(censoredLines, cv.get(), cPrefix.get(), nc, mu, sigma, censoredPrefixError,
                    &magnitude, &slack);
        // A margin per term for the rounding of the lognormal survivor.
        if (lognormal) c += 1e-8 * nc;
      } else if (!lognormal || (cvMax - mu) / sigma < 0.999 * kLognormalLinesEnd) {
        // The lognormal tangents bound the term only below kLognormalLinesEnd.
        c = OneLineSum(censoredLines, lognormal ? censoredLines.count - 1 : censoredLines.count,
                       nc, cPrefix[nc], mu, sigma, censoredPrefixError, &magnitude, &slack);
        if (lognormal) c += 1e-8 * nc;
      }
      t.Add(std::min(c, 0.0), std::fabs(c));
      for (int u = 0; u < nOdd; ++u) {
        const int i = odd[u];
        t.Add(eventSign * eventTerm(i, mu, sigma));
        if (!lognormal || status[i] != 1.0) t.Add(censoredSign * censoredTerm(i, mu, sigma));
      }
      if (t.nan || (t.up && t.down)) return NotANumber();
      if (t.down) return -kInf;
      if (t.up) return kInf;
      const double b = t.sum + allowance * (t.magnitude + magnitude) + slack + 1e-9;
      return std::isfinite(b) ? b : kInf;
    };
    auto bound = [&](int p, bool tight) {
      return boundAt(muOf(p), sigmaOf(p), heads[p / nMu], tight);
    };
    // The value in the order of the log-likelihood's sums, abandoned once
    // the events sum and the censored terms summed so far put it below the
    // floor: the usual censored terms never raise the value, the unusual
    // ones by at most their positive part, and the allowance covers the
    // rounding of sums of terms of either sign.
    auto evaluate = [&](int p, double floor) -> double {
      const double mu = muOf(p), sigma = sigmaOf(p);
      const double head = terms::LocationScaleHead(D, sigma);
      double oddRise = 0.0, oddMagnitude = 0.0;
      for (int u = 0; u < nOdd; ++u) {
        const int i = odd[u];
        if (lognormal && status[i] == 1.0) continue;
        const double c = censoredSign * censoredTerm(i, mu, sigma);
        if (c > 0.0) oddRise += c;
        oddMagnitude += std::fabs(c);
      }
      auto top = [&](double h, double partial) {
        return ((h + partial) + oddRise) +
               allowance * (std::fabs(h) + 3.0 * std::fabs(partial) + 6.0 * oddMagnitude) + 1e-9;
      };
      // The terms 32 at a time, their exponentials, logarithms and normal
      // probabilities over lanes (the bits of the scalar functions), summed
      // in index order.
      double block[kTermBlock];
      double events = 0.0;
      for (int a = 0; a < nEv; a += kTermBlock) {
        const int count = std::min(kTermBlock, nEv - a);
        TermBlock(lognormal, true, y.get(), status, evIndex.get() + a, count, mu, sigma, block);
        for (int k = 0; k < count; ++k) events += block[k];
      }
      const double h = terms::WithEvents(lognormal, head, events);
      if (top(h, 0.0) < floor) return -kInf;
      double censored = 0.0;
      for (int b = 0; b < nCen; b += kTermBlock) {
        const int count = std::min(kTermBlock, nCen - b);
        TermBlock(lognormal, false, y.get(), status, cenIndex.get() + b, count, mu, sigma, block);
        for (int k = 0; k < count; ++k) censored += block[k];
        // As after every 32nd term: the blocks end where b + k = 31 mod 32.
        if (count == kTermBlock && top(h, censoredSign * censored) < floor) return -kInf;
      }
      return terms::WithCensored(lognormal, h, censored);
    };
    // The first bounds of every point, row by row; without unusual
    // observations every term is finite and the same bound is formed with
    // 1 / sigma in place of the divisions (a relative change of a few units
    // in the last place, well inside the allowance).
    OneLineWalk eventWalk(eventLines, eventLines.count, ne, prefix[ne], eventPrefixError);
    OneLineWalk censoredWalk(censoredLines,
                             lognormal ? censoredLines.count - 1 : censoredLines.count, nc,
                             cPrefix[nc], censoredPrefixError);
    // Without unusual observations the rows are first held against the value
    // of one point, the mu nearest the events' centre in the row whose events
    // bound is largest: a row whose bound over every mu lies below that value
    // holds no point that can win, and its points take the bound -inf. The
    // censored terms are never positive; the events sum is at most
    // -S / (2 sigma^2) (lognormal, S the events' spread about their mean),
    // and, the log-logistic event term being f(z) = -2 ln(2 cosh(z/2)),
    // concave and even, at most ne c + s sum |z| <= ne c + s M / sigma for
    // each of its tangents c + s z at z >= 0 (s <= 0), M the events' sum of
    // absolute deviations from their median.
    double deviations = 0.0;
    if (!lognormal && ne > 0) {
      for (int a = 0; a < ne; ++a) deviations += std::fabs(ev[a] - ev[ne / 2]);
    }
    auto rowTop = [&](int r) {
      const double inverse = 1.0 / sigmas[r];
      const double head = heads[r];
      double events, magnitude;
      if (lognormal) {
        events = -0.5 * eventSpread * (inverse * inverse) * (1.0 - 3.0 * allowance);
        magnitude = -events;
      } else {
        const double spread = deviations * inverse * (1.0 - 3.0 * allowance);
        events = 0.0;
        for (int j = 0; j < eventLines.count; ++j) {
          if (eventLines.s[j] > 0.0) continue;
          events = std::min(events, eventLines.c[j] * ne + eventLines.s[j] * spread);
        }
        magnitude = 2.0 * ne + 3.0 * spread - events;
      }
      const double top = head + events;
      return top + allowance * (std::fabs(head) + magnitude) + 1e-12 * std::fabs(top) + 1e-9;
    };
    double probe = -kInf;
    if (nOdd == 0 && ne > 0) {
      int bestRow = 0;
      for (int r = 1; r < nSigma; ++r) {
        if (rowTop(r) > rowTop(bestRow)) bestRow = r;
      }
      const double centre = lognormal ? eventMean : ev[ne / 2];
      int bestMu = 0;
      for (int b = 1; b < nMu; ++b) {
        if (std::fabs(mus[b] - centre) < std::fabs(mus[bestMu] - centre)) bestMu = b;
      }
      const int p = bestRow * nMu + bestMu;
      if (p > 0) {
        const double v = evaluate(p, -kInf);
        if (v > -kInf && v < kInf) probe = v;
      }
    }
    for (int r = 0, p = 0; r < nSigma; ++r) {
      const double sigma = sigmas[r], head = heads[r];
      if (probe > -kInf && rowTop(r) < probe) {
        for (int b = 0; b < nMu; ++b, ++p) firstBounds[p] = -kInf;
        continue;
      }
      if (nOdd > 0) {
        for (int b = 0; b < nMu; ++b, ++p) firstBounds[p] = boundAt(mus[b], sigma, head, false);
        continue;
      }
      const double inverse = 1.0 / sigma;
      const double inverseSquare = inverse * inverse;
      for (int b = 0; b < nMu; ++b, ++p) {
        const double mu = mus[b];
        double sum = head, magnitude = std::fabs(head), slack = 0.0;
        if (lognormal) {
          const double q =
              (eventSpread + ne * (eventMean - mu) * (eventMean - mu)) * inverseSquare;
          sum += -0.5 * q;
          magnitude += 0.5 * q;
        } else {
          if ((yMax - mu) * inverse > 709.78) {
            firstBounds[p] = NotANumber();
            continue;
          }
          const double e = eventWalk.Sum(mu, inverse, &magnitude, &slack);
          sum += e;
          magnitude += std::fabs(e);
        }
        if (!lognormal || (cvMax - mu) * inverse < 0.999 * kLognormalLinesEnd) {
          double c = censoredWalk.Sum(mu, inverse, &magnitude, &slack);
          if (lognormal) c += 1e-8 * nc;
          sum += std::min(c, 0.0);
          magnitude += std::fabs(c);
        }
        const double bound = sum + allowance * magnitude + slack + 1e-9;
        firstBounds[p] = std::isfinite(bound) ? bound : kInf;
      }
    }

    double v;
    // Point 0 only sets the starting best: search points 1 ... count-1.
    const int p = BestPoint(
        count - 1, first, [&](int q) { return firstBounds[q + 1]; },
        [&](int q) { return bound(q + 1, true); },
        [&](int q, double floor) { return evaluate(q + 1, floor); }, order.get(), bounds.get(),
        &v);
    winner = p >= 0 ? p + 1 : -1;
  }
  if (winner < 0) {
    *muOut = *sigmaOut = NotANumber();
    return true;
  }
  double mu = muOf(winner), sigma = sigmaOf(winner);
  if (newton) Newton(model, y.get(), status, n, D, &mu, &sigma);
  *muOut = mu;
  *sigmaOut = sigma;
  return true;
}

namespace {

void FailTwo(double* first, double* second, double* criterion) {
  *first = *second = *criterion = NotANumber();
}

}  // namespace
}  // namespace lifefit

extern "C" {

STATLIBS_API void STATLIBS_CALL GammaFitting(const double* times, const double* status, int n,
                                             double* freq, const double* x, int m, double* scale,
                                             double* shape, double* criterion) {
  double theta = lifefit::NotANumber(), k = lifefit::NotANumber();
  if (!lifefit::GammaSearch(times, status, n, &theta, &k)) {
    lifefit::FailTwo(scale, shape, criterion);
    return;
  }
  *scale = theta;
  *shape = k;
  const double lt = kernel::Log(theta), lg = kernel::LogGamma(k);
  lifefit::FitFrame(n, freq, x, m, 2, criterion, [=](double t) {
    return kernel::Exp((k - 1.0) * (kernel::Log(t) - lt) - lt - lg - t / theta);
  });
}

STATLIBS_API void STATLIBS_CALL LognormalFitting(const double* times, const double* status, int n,
                                                 double* freq, const double* x, int m,
                                                 double* mu, double* sigma, double* criterion) {
  double a = 0.0, s = 0.0;
  if (!lifefit::LocationScaleSearch(lifefit::LocationScaleModel::kLognormal, times, status, n, &a, &s, true)) {
    lifefit::FailTwo(mu, sigma, criterion);
    return;
  }
  *mu = a;
  *sigma = s;
  lifefit::FitFrame(n, freq, x, m, 2, criterion, [=](double t) {
    const double z = (kernel::Log(t) - a) / s;
    return 0.398942280401 / kernel::Exp(z * z * 0.5) / t / s;
  });
}

STATLIBS_API void STATLIBS_CALL LoglogisticFitting(const double* times, const double* status,
                                                   int n, double* freq, const double* x, int m,
                                                   double* mu, double* sigma,
                                                   double* criterion) {
  double a = 0.0, s = 0.0;
  if (!lifefit::LocationScaleSearch(lifefit::LocationScaleModel::kLoglogistic, times, status, n, &a, &s, true)) {
    lifefit::FailTwo(mu, sigma, criterion);
    return;
  }
  *mu = a;
  *sigma = s;
  lifefit::FitFrame(n, freq, x, m, 2, criterion, [=](double t) {
    const double z = (kernel::Log(t) - a) / s;
    const double ez = kernel::Exp(z);
    return (ez / (ez + 1.0)) / (ez + 1.0) / t / s;
  });
}

}  // extern "C"
