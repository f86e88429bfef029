"""Inference computed in the package from the exports' outputs: the fields
that the regressions and the proportional-hazards fit gain (standard errors,
test statistics, p-values, fit measures), as derivations of the machinery in
_core, and the labelling of coefficients by the columns of a pandas design.

The distribution functions are the suite's own (statlibs._dist)."""
import functools
import math

import numpy as np

from . import _dist
from ._core import Derivation


def _nan_like(shape):
    return np.full(shape, math.nan)


def has_constant(x):
    """Whether the design's columns span the constant: a constant non-zero
    column, or columns (such as a full set of dummies) whose span holds it;
    statsmodels decides its k_constant so."""
    if x.shape[0] == 0:
        return False
    spread = np.ptp(x, axis=0)
    if np.any((spread == 0) & (x[0] != 0)):
        return True
    augmented = np.column_stack([np.ones(x.shape[0]), x])
    return np.linalg.matrix_rank(augmented) == np.linalg.matrix_rank(x)


class LeastSquares(Derivation):
    """The inference of ordinary least squares from LinearRegression."""
    fields = ("residual_sd", "std_errors", "tvalues", "pvalues", "rsquared", "rsquared_adj",
              "fvalue", "f_pvalue", "df_model", "df_resid")
    docs = {
        "residual_sd": "s = sqrt(e'e / (n - p)), e = y - X b the residuals",
        "std_errors": "s sqrt((X'X)^-1_jj) = s root_diagonal",
        "tvalues": "b_j / se_j",
        "pvalues": "two-sided Student t p-values of the t values on n - p degrees of freedom",
        "rsquared": "1 - e'e / TSS, TSS about the mean when the columns of x span the constant "
                    "(k0 = 1) and about zero otherwise (k0 = 0), as statsmodels' OLS decides",
        "rsquared_adj": "1 - (1 - R^2)(n - k0)/(n - p)",
        "fvalue": "overall F test of every coefficient but the constant: "
                  "((TSS - e'e)/df_model) / s^2 (NaN when df_model = 0)",
        "f_pvalue": "upper tail of fvalue on (df_model, df_resid) degrees of freedom",
        "df_model": "p - k0",
        "df_resid": "n - p",
    }
    describe = "statsmodels' OLS definitions"

    def compute(self, call):
        b = np.asarray(call.values["coefficients"])
        root = np.asarray(call.values["root_diagonal"])
        y, x = call.arrays["y"], call.arrays["x"]
        n, p = x.shape
        df_resid = n - p
        if np.isnan(b).any() or np.isnan(x).any() or np.isnan(y).any():
            nan = math.nan
            return dict(residual_sd=nan, std_errors=_nan_like(p), tvalues=_nan_like(p),
                        pvalues=_nan_like(p), rsquared=nan, rsquared_adj=nan, fvalue=nan,
                        f_pvalue=nan, df_model=nan, df_resid=df_resid)
        residuals = y - x @ b
        ssr = float(residuals @ residuals)
        k0 = 1 if has_constant(x) else 0
        df_model = p - k0
        s = math.sqrt(ssr / df_resid) if df_resid > 0 else math.nan
        se = s * root
        with np.errstate(divide="ignore", invalid="ignore"):
            t = b / se
            pvalues = (2.0 * _dist.t_sf(np.abs(t), float(df_resid)) if df_resid > 0
                       else _nan_like(p))
            tss = float(((y - y.mean()) ** 2).sum()) if k0 else float(y @ y)
            r2 = 1.0 - ssr / tss if tss > 0 else math.nan
            r2_adj = 1.0 - (n - k0) / df_resid * (1.0 - r2) if df_resid > 0 else math.nan
            if df_model > 0 and df_resid > 0 and ssr > 0:
                f = ((tss - ssr) / df_model) / (ssr / df_resid)
                f_p = _dist.f_sf(f, float(df_model), float(df_resid))
            else:
                f = f_p = math.nan
        return dict(residual_sd=s, std_errors=se, tvalues=t, pvalues=pvalues, rsquared=r2,
                    rsquared_adj=r2_adj, fvalue=f, f_pvalue=f_p, df_model=df_model,
                    df_resid=df_resid)


def _xlogy(a, log_b):
    return np.where(a > 0, a * log_b, 0.0)


def poisson_measures(y, eta):
    """(deviance, log-likelihood) of a Poisson fit with log mean eta."""
    mu = np.exp(eta)
    log_factorials = np.array([math.lgamma(v + 1.0) for v in y])
    llf = float(np.sum(y * eta - mu - log_factorials))
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = _xlogy(y, np.log(np.where(y > 0, y, 1.0)) - eta)
    return float(2.0 * np.sum(ratio - (y - mu))), llf


def _binary_measures(y, log_mu, log_one_minus_mu):
    llf = float(np.sum(_xlogy(y, log_mu) + _xlogy(1.0 - y, log_one_minus_mu)))
    with np.errstate(divide="ignore", invalid="ignore"):
        saturated = float(np.sum(_xlogy(y, np.log(np.where(y > 0, y, 1.0))) +
                                 _xlogy(1.0 - y, np.log(np.where(y < 1, 1.0 - y, 1.0)))))
    return 2.0 * (saturated - llf), llf


def logistic_measures(y, eta):
    """(deviance, log-likelihood) of a logistic fit with linear predictor eta."""
    return _binary_measures(y, -np.logaddexp(0.0, -eta), -np.logaddexp(0.0, eta))


def probit_measures(y, eta):
    """(deviance, log-likelihood) of a probit fit (normal tails kept accurate)."""
    with np.errstate(divide="ignore"):
        return _binary_measures(y, np.log(_dist.norm_cdf(eta)), np.log(_dist.norm_sf(eta)))


class Wald(Derivation):
    """Wald inference and fit measures of a GLM fit by the exports: standard
    errors from the export's variances (the diagonal of the inverse observed
    information at beta)."""
    fields = ("std_errors", "zvalues", "pvalues", "deviance", "log_likelihood", "df_resid")

    def __init__(self, measures, deviance_doc, llf_doc):
        self.measures = measures
        self.docs = {
            "std_errors": "sqrt(variances)",
            "zvalues": "beta / se",
            "pvalues": "two-sided normal (Wald) p-values of the z values",
            "deviance": deviance_doc,
            "log_likelihood": llf_doc,
            "df_resid": "n - p",
        }

    def compute(self, call):
        b = np.asarray(call.values["coefficients"])
        v = np.asarray(call.values["variances"])
        y, x = call.arrays["y"], call.arrays["x"]
        n, p = x.shape
        se = np.sqrt(v)
        with np.errstate(divide="ignore", invalid="ignore"):
            z = b / se
        if np.isnan(b).any() or np.isnan(x).any() or np.isnan(y).any():
            deviance = llf = math.nan
        else:
            deviance, llf = self.measures(y, x @ b)
        return dict(std_errors=se, zvalues=z, pvalues=2.0 * _dist.norm_sf(np.abs(z)),
                    deviance=deviance, log_likelihood=llf, df_resid=n - p)


def breslow_information(times, status, covariates, beta):
    """(log partial likelihood, observed information matrix) of the
    proportional-hazards model with Breslow's handling of ties at beta: with
    the risk set R(t) = {j: t_j >= t} and w_j = exp(x_j beta), each event at t
    adds x beta - ln S0 to the log-likelihood and S2/S0 - S1 S1'/S0^2 to the
    information, S0 = sum_R w_j, S1 = sum_R w_j x_j, S2 = sum_R w_j x_j x_j'."""
    t = np.asarray(times, dtype=np.float64)
    d = np.asarray(status, dtype=np.float64)
    x = np.asarray(covariates, dtype=np.float64)
    b = np.asarray(beta, dtype=np.float64)
    n, p = x.shape
    if n == 0:
        return 0.0, np.zeros((p, p))
    order = np.argsort(t, kind="stable")
    t, d, x = t[order], d[order], x[order]
    eta = x @ b
    shift = float(eta.max())
    w = np.exp(eta - shift)  # the common factor exp(shift) cancels in every ratio
    starts = np.flatnonzero(np.concatenate([[True], t[1:] != t[:-1]]))
    ends = np.concatenate([starts[1:], [n]])
    g0 = np.add.reduceat(w, starts)
    g1 = np.add.reduceat(w[:, None] * x, starts, axis=0)
    g2 = np.empty((starts.size, p, p))
    for k, (lo, hi) in enumerate(zip(starts, ends)):
        xk = x[lo:hi]
        g2[k] = (xk * w[lo:hi, None]).T @ xk
    # Sums over the risk set of each distinct time: its group and the later ones.
    s0 = np.cumsum(g0[::-1])[::-1]
    s1 = np.cumsum(g1[::-1], axis=0)[::-1]
    s2 = np.cumsum(g2[::-1], axis=0)[::-1]
    events = np.add.reduceat(d, starts)
    information = np.zeros((p, p))
    loglik = float(d @ eta)
    for k in np.flatnonzero(events > 0):
        mean = s1[k] / s0[k]
        information += events[k] * (s2[k] / s0[k] - np.outer(mean, mean))
        loglik -= events[k] * (math.log(s0[k]) + shift)
    return loglik, information


class ProportionalHazards(Derivation):
    """The inference of a Cox fit from the export's coefficients: the full
    observed information at beta, computed here (the export gives only the
    diagonal of its last pass, at the previous iterate)."""
    fields = ("covariance", "std_errors", "hazard_ratios", "lower", "upper", "zvalues", "pvalues",
              "log_likelihood")
    parameters = (("level", 0.95, "float", "confidence level of the hazard ratios' limits"),)
    docs = {
        "covariance": "the inverse of the full observed information matrix at beta (Breslow "
                      "ties), computed in the package; R's vcov(coxph(..., ties = \"breslow\"))",
        "std_errors": "square roots of covariance's diagonal. 1/sqrt(information) is NOT a "
                      "standard error (unless p = 1): it ignores the correlation of the "
                      "covariates and belongs to the previous iterate",
        "hazard_ratios": "exp(beta)",
        "lower": "exp(beta - z se), z the normal (level + 1)/2 quantile",
        "upper": "exp(beta + z se)",
        "zvalues": "beta / se",
        "pvalues": "two-sided normal (Wald) p-values of the z values",
        "log_likelihood": "the log partial likelihood at beta (R's fit$loglik[2])",
    }

    def compute(self, call):
        beta = np.asarray(call.values["beta"])
        x = call.arrays["covariates"]
        t, s = call.arrays["times"], call.arrays["status"]
        p = beta.size
        level = float(call.options.get("level", 0.95))
        if np.isnan(beta).any() or np.isnan(x).any() or np.isnan(t).any() or np.isnan(s).any():
            nan = _nan_like(p)
            return dict(covariance=_nan_like((p, p)), std_errors=nan, hazard_ratios=nan.copy(),
                        lower=nan.copy(), upper=nan.copy(), zvalues=nan.copy(), pvalues=nan.copy(),
                        log_likelihood=math.nan)
        loglik, information = breslow_information(t, s, x, beta)
        try:
            covariance = np.linalg.inv(information)
        except np.linalg.LinAlgError:
            covariance = _nan_like((p, p))
        se = np.sqrt(np.diag(covariance))
        z = _dist.norm_ppf((1.0 + level) / 2.0)
        with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
            zvalues = beta / se
            ratios, lower, upper = np.exp(beta), np.exp(beta - z * se), np.exp(beta + z * se)
        return dict(covariance=covariance, std_errors=se, hazard_ratios=ratios, lower=lower,
                    upper=upper, zvalues=zvalues, pvalues=2.0 * _dist.norm_sf(np.abs(zvalues)),
                    log_likelihood=loglik)


def labelled(f, design, vectors=(), matrices=()):
    """f, whose results name their coefficient-shaped fields (`vectors`, and
    the p x p `matrices`) after the columns of a pandas DataFrame given as its
    argument `design`. Everything else about f (signature, type hints,
    docstring, the export it calls) stays."""
    sig = f.__signature__

    @functools.wraps(f)
    def call(*args, **kwargs):
        result = f(*args, **kwargs)
        try:
            given = sig.bind(*args, **kwargs).arguments.get(design)
        except TypeError:
            return result
        columns = getattr(given, "columns", None)
        if columns is None or type(given).__module__.split(".")[0] != "pandas":
            return result
        import pandas as pd
        names = list(columns)
        fields = {k: pd.Series(getattr(result, k), index=names) for k in vectors}
        fields.update({k: pd.DataFrame(getattr(result, k), index=names, columns=names)
                       for k in matrices})
        return result._replace(**fields)

    call.__signature__ = sig
    for attribute in ("export", "bound"):
        if hasattr(f, attribute):
            setattr(call, attribute, getattr(f, attribute))
    return call
