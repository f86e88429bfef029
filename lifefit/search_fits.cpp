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
// point is evaluated with the full formula (abandoned as soon as the terms
// summed so far put it below the best value found, which the remaining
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
// certain to be NaN or -inf, which never wins); evaluate(p, floor) returns the
// value of p, or -inf once it is certain to lie below floor. Returns the first
// point in grid order with the largest value if that value is strictly
// greater than start, else -1; *value receives that value. order and bounds
// hold count entries each.
template <class Bound, class Evaluate>
int BestPoint(int count, double start, Bound bound, Evaluate evaluate, int* order,
              double* bounds, double* value) {
  *value = -kInf;
  // Nothing is strictly greater than NaN or +inf.
  if (std::isnan(start) || start == kInf) return -1;
  int kept = 0;
  for (int p = 0; p < count; ++p) {
    const double b = bound(p);
    if (!(b > -kInf)) continue;
    bounds[p] = b;
    order[kept++] = p;
  }
  std::sort(order, order + kept, [bounds](int a, int b) {
    return bounds[a] > bounds[b] || (bounds[a] == bounds[b] && a < b);
  });
  double floor = start;
  int best = -1;
  double bestValue = -kInf;
  for (int r = 0; r < kept; ++r) {
    const int p = order[r];
    if (bounds[p] < floor) break;
    const double v = evaluate(p, floor);
    if (!(v >= floor)) continue;
    if (v > floor) floor = v;
    if (v > start && (v > bestValue || (v == bestValue && p < best))) {
      bestValue = v;
      best = p;
      // Points of bound +inf come in grid order, and no other reaches +inf.
      if (bestValue == kInf) break;
    }
  }
  *value = bestValue;
  return best;
}

// Relative rounding allowance of a sum of n terms.
double Allowance(int n) { return 1e-12 + 4e-15 * static_cast<double>(n); }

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
      // over lanes), S, and ln S over lanes; then each group's term in turn,
      // as one group at a time would form it, with the test for abandoning
      // the point after each.
      constexpr int kGroupBlock = 8;
      double xBlock[kGroupBlock], lxBlock[kGroupBlock], sBlock[kGroupBlock];
      double partial = 0.0;
      for (int g0 = 0; g0 < groups; g0 += kGroupBlock) {
        const int m = std::min(kGroupBlock, groups - g0);
        if (cached) {
          for (int b = 0; b < m; ++b) {
            xBlock[b] = xs[g0 + b];
            lxBlock[b] = logs[g0 + b];
          }
        } else {
          for (int b = 0; b < m; ++b) {
            const int g = g0 + b;
            xBlock[b] = times[byTime[g == 0 ? 0 : groupEnd[g - 1]]] / th;
          }
          kernel::Logs(xBlock, m, lxBlock);
        }
        for (int b = 0; b < m; ++b) {
          sBlock[b] = terms::GammaSurvivor(kernel::GammaPCoarseGivenLogs(k, lgk, xBlock[b], lxBlock[b]));
        }
        kernel::Logs(sBlock, m, sBlock);
        for (int b = 0; b < m; ++b) {
          // Equal times give equal terms: one evaluation per distinct time.
          const int g = g0 + b, c = g == 0 ? 0 : groupEnd[g - 1];
          const double term = terms::CensoredTermGivenLog(sBlock[b], 0.0);  // usual censored: status 0
          const int e = groupEnd[g];
          for (int q = c; q < e; ++q) termOf[byTime[q]] = term;
          partial += term * (e - c);
          const double top = terms::GammaValue(
              head, (partial + oddSum) + allowance * (std::fabs(partial) + oddMagnitude), scaleTerm,
              gammaTerm);
          if (top + std::fabs(top) * 1e-12 + 1e-9 < floor) return -kInf;
        }
      }
      double C = 0.0;
      for (int j = 0; j < nSummed; ++j) C += termOf[summed[j]];
      const double l = terms::GammaValue(head, C, scaleTerm, gammaTerm);
      if (!(l >= floor)) return l;
      // A usual event's term is ln(S)*0, which is 0 unless S is NaN or
      // negative; equal event times give equal S.
      for (int j = 0; j < distinctEvents; ++j) {
        const double x = eventTimes[j] / th;
        const double S = terms::GammaSurvivor(kernel::GammaPCoarseGivenLogs(k, lgk, x, kernel::Log(x)));
        if (std::isnan(terms::CensoredTerm(S, 1.0))) return NotANumber();
      }
      return l;
    };
    double v;
    const int p = BestPoint(count, best, bound, evaluate, order.get(), bounds.get(), &v);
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

// Tangent lines c + s z of the concave event term z - 2 ln(e^z + 1) of the
// log-logistic model, slopes decreasing, with the asymptotes z and -z at the
// ends; each is an upper bound everywhere, and breaks[j] is where line j + 1
// takes over as the smaller.
constexpr int kLines = 17;
struct Tangents {
  double c[kLines], s[kLines], breaks[kLines - 1];
};

Tangents LogisticTangents() {
  static const double kAt[kLines - 2] = {-6, -4, -3, -2, -1.5, -1, -0.5, 0,
                                         0.5, 1, 1.5, 2, 3, 4, 6};
  Tangents t;
  t.c[0] = 0.0;
  t.s[0] = 1.0;
  for (int j = 0; j < kLines - 2; ++j) {
    const double a = kAt[j];
    const double p = 1.0 / (1.0 + kernel::Exp(-a));
    const double f = a - 2.0 * kernel::Log1p(kernel::Exp(a));
    t.s[j + 1] = 1.0 - 2.0 * p;
    t.c[j + 1] = f - a * t.s[j + 1];
  }
  t.c[kLines - 1] = 0.0;
  t.s[kLines - 1] = -1.0;
  for (int j = 0; j + 1 < kLines; ++j) t.breaks[j] = (t.c[j + 1] - t.c[j]) / (t.s[j] - t.s[j + 1]);
  return t;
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
    kernel::Scratch<double> ev(ne);
    kernel::Scratch<double> prefix(static_cast<long long>(ne) + 1);
    kernel::Scratch<int> evIndex(ne + nOdd);
    kernel::Scratch<int> cenIndex(n - ne);
    kernel::Scratch<int> odd(nOdd);
    kernel::Scratch<int> order(count);
    kernel::Scratch<double> bounds(count);
    if (!ev.ok() || !prefix.ok() || !evIndex.ok() || !cenIndex.ok() || !odd.ok() || !order.ok() ||
        !bounds.ok())
      return false;
    int nEv = 0, nCen = 0;
    double yMax = -kInf;  // over the usual observations
    {
      int a = 0, u = 0;
      for (int i = 0; i < n; ++i) {
        const bool usual = Usual(times[i], status[i]);
        if (usual) {
          yMax = std::max(yMax, y[i]);
          if (status[i] == 1.0) ev[a++] = y[i];
        } else {
          odd[u++] = i;
        }
        if (!usual || status[i] == 1.0) evIndex[nEv++] = i;
        if (usual ? status[i] == 0.0 : !lognormal || status[i] != 1.0) cenIndex[nCen++] = i;
      }
    }
    std::sort(ev.get(), ev.get() + ne);
    prefix[0] = 0.0;
    for (int a = 0; a < ne; ++a) prefix[a + 1] = prefix[a] + ev[a];
    const double allowance = Allowance(n);
    // Sum over events of (y - c) restricted to y in [lo, hi), with the count.
    auto rangeSum = [&](double lo, double hi, double c, double* cnt) {
      const double* b0 = std::lower_bound(ev.get(), ev.get() + ne, lo);
      const double* b1 = std::lower_bound(ev.get(), ev.get() + ne, hi);
      const long long k = b1 - b0;
      *cnt = static_cast<double>(k);
      return (prefix[b1 - ev.get()] - prefix[b0 - ev.get()]) - static_cast<double>(k) * c;
    };

    double eventMean = 0.0, eventSpread = 0.0;
    if (ne > 0) {
      eventMean = prefix[ne] / ne;
      for (int a = 0; a < ne; ++a) eventSpread += (ev[a] - eventMean) * (ev[a] - eventMean);
    }
    const Tangents tan = LogisticTangents();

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

    // The usual events bounded in closed form, the usual censored terms at
    // their largest value 0, the unusual terms exact. A NaN term makes the
    // value NaN, an infinite one makes it that infinity or NaN.
    auto bound = [&](int p) -> double {
      const double mu = muOf(p), sigma = sigmaOf(p);
      Tally t;
      t.Add(terms::LocationScaleHead(D, sigma));
      if (lognormal) {
        const double q = (eventSpread + ne * (eventMean - mu) * (eventMean - mu)) / (sigma * sigma);
        t.Add(-0.5 * q);
      } else {
        // Every usual observation's e^z must stay finite, or the value is
        // NaN or -inf.
        if (std::isinf(kernel::Exp((yMax - mu) / sigma))) return NotANumber();
        double sum = 0.0, magnitude = 0.0;
        double lo = -kInf;
        for (int j = 0; j < kLines; ++j) {
          const double hi = j + 1 < kLines ? mu + sigma * tan.breaks[j] : kInf;
          double cnt;
          const double sy = rangeSum(lo, hi, mu, &cnt);
          const double sz = sy / sigma;
          sum += tan.c[j] * cnt + tan.s[j] * sz;
          magnitude += std::fabs(tan.c[j]) * cnt + 3.0 * std::fabs(sz) + 2.0 * cnt;
          lo = hi;
        }
        t.Add(sum, magnitude);
      }
      for (int u = 0; u < nOdd; ++u) {
        const int i = odd[u];
        t.Add(eventSign * eventTerm(i, mu, sigma));
        if (!lognormal || status[i] != 1.0) t.Add(censoredSign * censoredTerm(i, mu, sigma));
      }
      if (t.nan || (t.up && t.down)) return NotANumber();
      if (t.down) return -kInf;
      if (t.up) return kInf;
      const double b = t.sum + allowance * t.magnitude + 1e-9;
      return std::isfinite(b) ? b : kInf;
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
    double v;
    // Point 0 only sets the starting best: search points 1 ... count-1.
    const int p = BestPoint(
        count - 1, first, [&](int q) { return bound(q + 1); },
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
