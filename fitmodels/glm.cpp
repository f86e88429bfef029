// Poisson, logistic and probit regression by Newton-Raphson on the observed
// Hessian of the log-likelihood, from beta = 0.
//
// Per observation t the model gives a weight w and a score factor h; the
// score is g = sum_t h x_t and the Hessian H = -sum_t w x_t x_t', both
// accumulated over t in order (H(u,m) -= (w x_tm) x_tu). The Newton step is
// D = H^-1 g and beta := beta - D. Every scratch block is taken before beta
// is touched, so a refused allocation leaves all outputs as they were.
//
// Guards: a score or Hessian that is not finite (NaN data, or exp(eta)
// overflowing in the Poisson model, where the likelihood has no finite
// limit) is a numerical failure, -2, rather than an input to the inversion;
// so is a step that is not finite. In the probit model a fitted probability
// of exactly 0 or 1 leaves h = phi (y - mu)/(mu (1 - mu)) as 0/0; there the
// limiting forms through the Mills ratio are used instead. The probit weight
// is the observed information of y ln Phi + (1 - y) ln(1 - Phi) for every y,
// proportions included; for y = 0 and 1 it takes the form h (h + eta).
#include <cmath>

#include "fitmodels.h"
#include "internal.h"
#include "kernel/distributions.h"
#include "kernel/elementary.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"

using kernel::Scratch;

namespace {

enum class Model { Poisson, Logistic, Probit };

constexpr double kInvSqrt2Pi = 0.3989422804014327;

// c(a) in the continued fraction of the Mills ratio,
// R(a) = (1 - Phi(a))/phi(a) = 1/(a + c(a)), c(a) = 1/(a + 2/(a + 3/(a + ...))),
// evaluated backward from 200 terms (full precision for a above 3; the
// fraction is used only where Phi rounds to 0 or 1, |eta| above 8).
// The inverse Mills ratio is then a + c, and its excess over a is c itself,
// free of cancellation.
double MillsTail(double a) {
  double t = 0.0;
  for (int k = 200; k >= 1; --k) t = k / (a + t);
  return t;
}

}  // namespace

void fitmodels::ProbitTerms(double eta, double y, double& w, double& h) {
  double mu = kernel::NormalCdf(eta);
  // Beyond |eta| ~ 1e154 the normal integral is evaluated at eta^2/2 = inf;
  // its value there is 0 or 1.
  if (std::isnan(mu) && !std::isnan(eta)) mu = eta > 0.0 ? 1.0 : 0.0;
  const double phi = kInvSqrt2Pi * kernel::Exp(-(eta * eta) / 2.0);
  // With l1 = phi/mu and l0 = phi/(1 - mu), h = y l1 - (1 - y) l0 and the
  // observed information is w = y l1 (l1 + eta) + (1 - y) l0 (l0 - eta),
  // which for y = 1 (h = l1) and y = 0 (h = -l0) is h (h + eta).
  const bool binary = y == 0.0 || y == 1.0;
  if (mu > 0.0 && mu < 1.0) {
    h = phi * (y - mu) / (mu * (1.0 - mu));
    if (binary) {
      w = h * (h + eta);
    } else {
      const double l1 = phi / mu, l0 = phi / (1.0 - mu);
      w = y * (l1 * (l1 + eta)) + (1.0 - y) * (l0 * (l0 - eta));
    }
    return;
  }
  if (mu == 1.0) {
    // l1 -> phi, l0 -> 1/R(eta) = eta + c, and l0 - eta = c.
    const double c = MillsTail(eta);
    h = y * phi - (1.0 - y) * (eta + c);
    if (binary) {
      w = h * (y * (phi + eta) - (1.0 - y) * c);
    } else {
      w = y * (phi * (phi + eta)) + (1.0 - y) * ((eta + c) * c);
    }
  } else if (mu == 0.0) {
    // l1 -> 1/R(-eta) = -eta + c, and l1 + eta = c; l0 -> phi.
    const double c = MillsTail(-eta);
    h = y * (c - eta) - (1.0 - y) * phi;
    if (binary) {
      w = h * (y * c + (1.0 - y) * (eta - phi));
    } else {
      w = y * ((c - eta) * c) + (1.0 - y) * (phi * (phi - eta));
    }
  } else {  // NaN linear predictor
    h = w = mu;
  }
}

namespace {

bool AllFinite(const double* v, long long n) {
  for (long long i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

int NewtonRaphson(Model model, const double* y, const double* x, double* beta, int p, int n,
                  int* iterations, double* step) {
  Scratch<double> g(p), H(p, p), Hinv(p, p), work(p, p), row(p);
  if (!g.ok() || !H.ok() || !Hinv.ok() || !work.ok() || !row.ok()) return -1;

  const long long pp = static_cast<long long>(p) * p, ld = n;
  for (int k = 0; k < p; ++k) beta[k] = 0.0;
  // A 64-bit counter: a limit of INT_MAX must end without overflowing it.
  const long long limit = *iterations;
  for (long long i = 1; i <= limit; ++i) {
    kernel::FillVector(g.get(), p, 0.0);
    kernel::FillVector(H.get(), p * p, 0.0);
    double* xt = row.get();
    for (long long t = 0; t < n; ++t) {
      for (long long k = 0; k < p; ++k) xt[k] = x[t + k * ld];
      double eta = 0.0;
      for (int k = 0; k < p; ++k) eta += beta[k] * xt[k];
      double w, h;
      switch (model) {
        case Model::Poisson: {
          const double mu = kernel::Exp(eta);
          w = mu;
          h = y[t] - mu;
          break;
        }
        case Model::Logistic: {
          const double mu = 1.0 / (1.0 + kernel::Exp(-eta));
          w = mu * (1.0 - mu);
          h = y[t] - mu;
          break;
        }
        default:
          fitmodels::ProbitTerms(eta, y[t], w, h);
          break;
      }
      for (long long m = 0; m < p; ++m) {
        g[m] += h * xt[m];
        const double wx = w * xt[m];
        double* column = H.get() + m * p;
        for (long long u = 0; u < p; ++u) column[u] -= wx * xt[u];
      }
    }
    if (!AllFinite(g.get(), p) || !AllFinite(H.get(), pp)) return -2;

    const int status = fitmodels::InvertWith(H.get(), Hinv.get(), work.get(), p);
    if (status != 0) return status;
    kernel::MatMul(Hinv.get(), g.get(), step, p, p, 1);
    if (!AllFinite(step, p)) return -2;

    if (i > 1) {
      // A step of exactly 0 is a fixed point, also while beta is still 0
      // (where the ratio would be 0/0).
      const double stepNorm = kernel::EuclideanNorm(step, p);
      if (stepNorm == 0.0 || stepNorm / kernel::EuclideanNorm(beta, p) <= 1e-6) {
        *iterations = static_cast<int>(i);
        for (long long e = 0; e < pp; ++e) work[e] = -H[e];
        // -H has the pivots of H, which has just been inverted.
        double* scratchCopy = Hinv.get();
        fitmodels::InvertWith(work.get(), H.get(), scratchCopy, p);
        for (long long j = 0; j < p; ++j) step[j] = H[j + j * p];
        return 0;
      }
    }
    for (int k = 0; k < p; ++k) beta[k] = beta[k] - step[k];
  }
  return -3;
}

}  // namespace

extern "C" int STATLIBS_CALL PoissonRegression(const double* y, const double* x,
                                               double* coefficients, int p, int n,
                                               int* iterations, double* variances) {
  return NewtonRaphson(Model::Poisson, y, x, coefficients, p, n, iterations, variances);
}

extern "C" int STATLIBS_CALL LogisticRegression(const double* y, const double* x,
                                                double* coefficients, int p, int n,
                                                int* iterations, double* variances) {
  return NewtonRaphson(Model::Logistic, y, x, coefficients, p, n, iterations, variances);
}

extern "C" int STATLIBS_CALL ProbitRegression(const double* y, const double* x,
                                              double* coefficients, int p, int n,
                                              int* iterations, double* variances) {
  return NewtonRaphson(Model::Probit, y, x, coefficients, p, n, iterations, variances);
}
