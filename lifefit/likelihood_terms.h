// The per-observation terms of the log-likelihoods that the searched fits
// maximise (search_fits.cpp), each written once for the plain log-likelihood,
// the grid bounds and the pruned evaluations. z = (ln t - mu) / sigma.
//   gamma:        (k - 1) A - B / theta + sum_c ln S - d k ln theta - d ln Gamma(k),
//                 A = sum of status ln t, B = sum of status t, S = 1 - P(k, t / theta)
//   lognormal:    -D ln sigma - 1/2 sum status z^2 + sum (1 - status) ln(1 - Phi(z))
//   log-logistic: -D ln sigma + sum status (z - 2 ln(e^z + 1)) - sum (1 - status) ln(e^z + 1)
#pragma once

#include <cmath>

#include "kernel/distributions.h"
#include "kernel/elementary.h"

namespace lifefit {
namespace terms {

// A censored observation's term ln(S) (1 - status), S its survivor function.
inline double CensoredTermGivenLog(double logS, double status) { return logS * (1.0 - status); }
inline double CensoredTerm(double S, double status) {
  return CensoredTermGivenLog(kernel::Log(S), status);
}

// ---- gamma ----

// S = 1 - P, with 1e-9 in place of an exact 0.
inline double GammaSurvivor(double P) {
  const double S = 1.0 - P;
  return S == 0.0 ? 1e-9 : S;
}

// The log-likelihood's parts at (theta, k): the head (k - 1) A - B / theta,
// the scale part d k ln theta and the gamma part d ln Gamma(k), and the value
// from them and the censored sum C.
inline double GammaHead(double k, double theta, double A, double B) {
  return (k - 1.0) * A - B / theta;
}
inline double GammaScalePart(double theta, double d, double k) { return kernel::Log(theta) * (d * k); }
inline double GammaShapePart(double logGammaK, double d) { return logGammaK * d; }
inline double GammaValue(double head, double C, double scalePart, double shapePart) {
  return ((head + C) - scalePart) - shapePart;
}

// ---- lognormal and log-logistic ----

inline double Standardised(double y, double mu, double sigma) { return (y - mu) / sigma; }

// -D ln sigma, the part of both models that the scale alone gives.
inline double LocationScaleHead(double D, double sigma) { return -D * kernel::Log(sigma); }

inline double LognormalEventTerm(double z, double status) { return status * (z * z); }
// 1 - Phi(z), with 1e-6 in place of a value that is not positive.
inline double LognormalSurvivorGivenCdf(double Phi) {
  const double S = 1.0 - Phi;
  return S > 0.0 ? S : 1e-6;
}
inline double LognormalSurvivor(double z) { return LognormalSurvivorGivenCdf(kernel::NormalCdf(z)); }

// ln(e^z + 1), and the log-logistic terms from it (the ...GivenSoftplus forms
// take it from a block of them over lanes).
inline double Softplus(double z) { return kernel::Log(kernel::Exp(z) + 1.0); }
inline double LogisticEventTermGivenSoftplus(double z, double status, double softplus) {
  return status * (z - 2.0 * softplus);
}
inline double LogisticCensoredTermGivenSoftplus(double softplus, double status) {
  return softplus * (1.0 - status);
}
inline double LogisticEventTerm(double z, double status) {
  return LogisticEventTermGivenSoftplus(z, status, Softplus(z));
}
inline double LogisticCensoredTerm(double z, double status) {
  return LogisticCensoredTermGivenSoftplus(Softplus(z), status);
}

// The head with the events sum, then with the censored sum: -1/2 events
// and + censored (lognormal), + events and - censored (log-logistic).
inline double WithEvents(bool lognormal, double head, double events) {
  return lognormal ? head - 0.5 * events : head + events;
}
inline double WithCensored(bool lognormal, double value, double censored) {
  return lognormal ? value + censored : value - censored;
}

}  // namespace terms
}  // namespace lifefit
