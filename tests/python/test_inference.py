"""Inference the package computes from the exports' outputs, against
statsmodels 0.13.5 and R 4 (survival 3) on real data sets: the regressions on
R's mtcars (Motor Trend, 1974; the columns are written out below) and the
proportional-hazards fit on R's survival::lung (NCCTG lung cancer, the 226
complete cases of time, status, age, sex, ph.ecog, ph.karno in
data/lung.csv, status recoded 0/1). Each expected value gives the call that
produced it; the exports' own outputs are checked to pass through bit for
bit."""
import ctypes
import math
import os

import numpy as np
import pytest

from statlibs import _core, fitmodels, lifefit

D = ctypes.POINTER(ctypes.c_double)


def _ptr(a):
    return a.ctypes.data_as(D)


def direct_least_squares(y, x):
    """LinearRegression called through ctypes alone: (coefficients, inverse,
    leverages, root diagonal)."""
    y, x = np.ascontiguousarray(y, dtype=float), np.asfortranarray(x, dtype=float)
    n, p = x.shape
    out = [np.empty(p), np.empty((p, p), order="F"), np.empty(n), np.empty(p)]
    f = _core.library("fitmodels").LinearRegression
    f.restype = ctypes.c_int
    assert f(_ptr(y), _ptr(x), _ptr(out[0]), p, n, _ptr(out[1]), _ptr(out[2]), _ptr(out[3])) == 0
    return out


def direct_glm(name, y, x):
    """A GLM export called through ctypes alone: (coefficients, iterations, variances)."""
    y, x = np.ascontiguousarray(y, dtype=float), np.asfortranarray(x, dtype=float)
    n, p = x.shape
    b, v, it = np.empty(p), np.empty(p), ctypes.c_int(100)
    f = getattr(_core.library("fitmodels"), name)
    f.restype = ctypes.c_int
    assert f(_ptr(y), _ptr(x), _ptr(b), p, n, ctypes.byref(it), _ptr(v)) == 0
    return b, it.value, v


def direct_cox(t, s, x):
    """CoxHazard called through ctypes alone: (beta, information, iterations)."""
    t, s = np.ascontiguousarray(t, dtype=float), np.ascontiguousarray(s, dtype=float)
    x = np.asfortranarray(x, dtype=float)
    n, p = x.shape
    b, info, it = np.empty(p), np.empty(p), ctypes.c_int(0)
    f = _core.library("lifefit").CoxHazard
    f.restype = ctypes.c_int
    assert f(_ptr(t), _ptr(s), _ptr(x), _ptr(b), _ptr(info), n, p, ctypes.byref(it)) == 0
    return b, info, it.value

MPG = [21, 21, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8, 16.4, 17.3, 15.2, 10.4, 10.4,
       14.7, 32.4, 30.4, 33.9, 21.5, 15.5, 15.2, 13.3, 19.2, 27.3, 26, 30.4, 15.8, 19.7, 15, 21.4]
HP = [110, 110, 93, 110, 175, 105, 245, 62, 95, 123, 123, 180, 180, 180, 205, 215, 230, 66, 52, 65,
      97, 150, 150, 245, 175, 66, 91, 113, 264, 175, 335, 109]
WT = [2.62, 2.875, 2.32, 3.215, 3.44, 3.46, 3.57, 3.19, 3.15, 3.44, 3.44, 4.07, 3.73, 3.78, 5.25,
      5.424, 5.345, 2.2, 1.615, 1.835, 2.465, 3.52, 3.435, 3.84, 3.845, 1.935, 2.14, 1.513, 3.17,
      2.77, 3.57, 2.78]
QSEC = [16.46, 17.02, 18.61, 19.44, 17.02, 20.22, 15.84, 20, 22.9, 18.3, 18.9, 17.4, 17.6, 18,
        17.98, 17.82, 17.42, 19.47, 18.52, 19.9, 20.01, 16.87, 17.3, 15.41, 17.05, 18.9, 16.7,
        16.9, 14.5, 15.5, 14.6, 18.6]
AM = [1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1]
VS = [0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1]
CARB = [4, 4, 1, 1, 2, 1, 4, 2, 2, 4, 4, 3, 3, 3, 4, 4, 4, 1, 2, 1, 1, 2, 2, 4, 2, 1, 2, 2, 4, 6, 8, 2]
ONE = [1.0] * 32


def test_least_squares_inference_equals_statsmodels_ols():
    x = np.column_stack([ONE, WT, HP, QSEC])
    r = fitmodels.linear_regression(MPG, x)
    # import statsmodels.api as sm; o = sm.OLS(MPG, x).fit()
    # o.params, o.bse, o.tvalues, o.pvalues
    np.testing.assert_allclose(r.coefficients, [27.610526858204853, -4.358797200162696,
                                                -0.017822271605548785, 0.5108336942450474], rtol=1e-10)
    np.testing.assert_allclose(r.std_errors, [8.419928476539353, 0.7527003922347418,
                                              0.01498116884893642, 0.4392215320375544], rtol=1e-10)
    np.testing.assert_allclose(r.tvalues, [3.2791878143783197, -5.790879405843772,
                                           -1.1896449325991054, 1.1630433778491762], rtol=1e-10)
    np.testing.assert_allclose(r.pvalues, [0.0027845556611022413, 3.217221529639931e-06,
                                           0.2441762409032075, 0.25462838102651225], rtol=1e-9)
    # o.rsquared, o.rsquared_adj, o.fvalue, o.f_pvalue, sqrt(o.scale), o.df_model, o.df_resid
    assert r.rsquared == pytest.approx(0.8347677617058299, rel=1e-12)
    assert r.rsquared_adj == pytest.approx(0.8170643076028831, rel=1e-12)
    assert r.fvalue == pytest.approx(47.152818701457825, rel=1e-11)
    assert r.f_pvalue == pytest.approx(4.506411024024753e-11, rel=1e-9)
    assert r.residual_sd == pytest.approx(2.5777848825208163, rel=1e-12)
    assert (r.df_model, r.df_resid) == (3, 28)
    # The export's own outputs, bit for bit.
    for field, value in zip(("coefficients", "inverse", "leverages", "root_diagonal"),
                            direct_least_squares(MPG, x)):
        assert np.array_equal(getattr(r, field), value)


def test_least_squares_without_a_constant_uses_uncentred_sums():
    # sm.OLS(MPG, np.column_stack([WT, HP])).fit(): rsquared, rsquared_adj,
    # fvalue, f_pvalue, df_model
    r = fitmodels.linear_regression(MPG, np.column_stack([WT, HP]))
    assert r.rsquared == pytest.approx(0.7264259465953427, rel=1e-12)
    assert r.rsquared_adj == pytest.approx(0.7081876763683654, rel=1e-12)
    assert r.fvalue == pytest.approx(39.829761131669656, rel=1e-11)
    assert r.f_pvalue == pytest.approx(3.5985171588026464e-09, rel=1e-9)
    assert r.df_model == 2
    # A full set of dummies spans the constant (statsmodels' k_constant = 1).
    dummies = np.column_stack([AM, 1 - np.array(AM), WT])
    assert fitmodels.linear_regression(MPG, dummies).df_model == 2


GLMS = [
    # (function, y, design, statsmodels GLM fit: params, bse, tvalues (z), pvalues, deviance, llf)
    # sm.GLM(CARB, [1, wt, hp], family=sm.families.Poisson()).fit()
    (fitmodels.poisson_regression, CARB, np.column_stack([ONE, WT, HP]),
     [0.13878829095041, 0.0044819357956800525, 0.005487240249143932],
     [0.3986680509459488, 0.1309720305772366, 0.0016441476051501389],
     [0.348129955789276, 0.03422055667860301, 3.3374377287998134],
     [0.7277425882913671, 0.9727012742808858, 0.0008455466665548745],
     12.278038836717872, -50.821844247062835),
    # sm.GLM(AM, [1, wt, hp], family=sm.families.Binomial()).fit()
    (fitmodels.logistic_regression, AM, np.column_stack([ONE, WT, HP]),
     [18.866298717203758, -8.08347518244447, 0.036255596082217324],
     [7.443558060205385, 3.068675113054678, 0.01773415365076962],
     [2.534580715916817, -2.6341906147235856, 2.04439393027611],
     [0.011258198716616352, 0.008433812599707904, 0.04091464645902869],
     10.059110472266989, -5.029555236133495),
    # sm.GLM(VS, [1, mpg], family=sm.families.Binomial(sm.families.links.probit()))
    #   .fit(method="newton"): the observed information, as the export uses
    (fitmodels.probit_regression, VS, np.column_stack([ONE, MPG]),
     [-5.093625489872585, 0.246136211237988], [1.6444380860864174, 0.08153487082379456],
     [-3.0974869367048385, 3.018784585676407], [0.0019516899794049043, 0.0025379091527853123],
     25.434476005272398, -12.7172380026362),
]


@pytest.mark.parametrize("fn,y,x,params,bse,z,p,deviance,llf", GLMS,
                         ids=["poisson", "logistic", "probit"])
def test_glm_inference_equals_statsmodels(fn, y, x, params, bse, z, p, deviance, llf):
    r = fn(y, x)
    # The export stops within |step| / |beta| <= 1e-6 without applying the
    # last step: beta agrees with statsmodels' to about 1e-6.
    np.testing.assert_allclose(r.coefficients, params, rtol=3e-6)
    np.testing.assert_allclose(r.std_errors, bse, rtol=3e-6)
    np.testing.assert_allclose(r.zvalues, z, rtol=3e-6)
    np.testing.assert_allclose(r.pvalues, p, rtol=3e-5)
    assert r.deviance == pytest.approx(deviance, rel=1e-9)
    assert r.log_likelihood == pytest.approx(llf, rel=1e-9)
    assert r.df_resid == len(y) - x.shape[1]
    b, iterations, v = direct_glm(fn.export.c, y, x)
    assert np.array_equal(b, r.coefficients) and np.array_equal(v, r.variances)
    assert iterations == r.iterations


def test_probit_standard_errors_are_not_the_expected_information_ones():
    # sm.GLM(VS, [1, mpg], family=Binomial(probit)).fit() (IRLS, expected
    # information): bse = [1.64268278, 0.08254071], 1.2 % away in the slope.
    r = fitmodels.probit_regression(VS, np.column_stack([ONE, MPG]))
    assert abs(r.std_errors[1] / 0.08254071 - 1) > 1e-2


LUNG = np.loadtxt(os.path.join(os.path.dirname(__file__), "data", "lung.csv"), delimiter=",",
                  skiprows=1)


def test_proportional_hazards_inference_equals_r_coxph():
    t, s, x = LUNG[:, 0], LUNG[:, 1], LUNG[:, 2:]
    r = lifefit.cox_hazard(t, s, x)
    # library(survival); d <- na.omit(lung[, c("time", "status", "age", "sex",
    #   "ph.ecog", "ph.karno")]); f <- coxph(Surv(time, status - 1) ~ age + sex +
    #   ph.ecog + ph.karno, data = d, ties = "breslow"); options(digits = 15)
    # coef(f); sqrt(diag(vcov(f))); vcov(f); summary(f)$conf.int; summary(f)$coefficients
    np.testing.assert_allclose(r.beta, [0.0128386432956120, -0.5719609075024413, 0.6321287947324324,
                                        0.0125460401089927], rtol=1e-9)
    np.testing.assert_allclose(r.std_errors, [0.00940362651544213, 0.16921981792411170,
                                              0.17609508606795057, 0.00951849719533607], rtol=1e-8)
    np.testing.assert_allclose(r.covariance[0], [8.84281916419263e-05, -2.75750569430144e-05,
                                                 -4.91704220116576e-05, 1.02933383203298e-05], rtol=1e-7)
    np.testing.assert_allclose(r.covariance[2, 3], 1.27424236790616e-03, rtol=1e-7)
    np.testing.assert_allclose(r.hazard_ratios, [1.012921412511969, 0.564417582181039,
                                                 1.881611884242439, 1.012625071836101], rtol=1e-9)
    np.testing.assert_allclose(r.lower, [0.994423480832531, 0.405098247002153, 1.332409248017145,
                                         0.993908755728425], rtol=1e-8)
    np.testing.assert_allclose(r.upper, [1.031763436505207, 0.786394928718112, 2.657189064239236,
                                         1.031693835275207], rtol=1e-8)
    np.testing.assert_allclose(r.zvalues, [1.36528638972732, -3.37998772554491, 3.58970150074778,
                                           1.31806942330561], rtol=1e-8)
    np.testing.assert_allclose(r.pvalues, [0.172163055007450411, 0.000724890670425413,
                                           0.000331056840553990, 0.187480409106308143], rtol=1e-7)
    # f$loglik[2]
    assert r.log_likelihood == pytest.approx(-723.685856970255, rel=1e-12)
    # ph.ecog and ph.karno correlate at -0.81: the reciprocal roots of the
    # information's diagonal are far from the standard errors.
    naive = 1.0 / np.sqrt(r.information)
    assert np.all(naive[2:] < 0.7 * r.std_errors[2:])
    beta, information, iterations = direct_cox(t, s, x)
    assert np.array_equal(beta, r.beta) and np.array_equal(information, r.information)
    assert iterations == r.iterations


def test_proportional_hazards_confidence_level():
    # summary(coxph(Surv(time, status - 1) ~ sex, data = d, ties = "breslow"),
    #   conf.int = 0.9)$conf.int[3:4] (d as above)
    r = lifefit.cox_hazard(LUNG[:, 0], LUNG[:, 1], LUNG[:, 3:4], level=0.9)
    assert (r.lower[0], r.upper[0]) == pytest.approx((0.453016000239493, 0.786414075046085), rel=1e-8)


def test_pandas_columns_name_the_coefficients():
    pd = pytest.importorskip("pandas")
    x = pd.DataFrame({"const": ONE, "wt": WT, "hp": HP})
    r = fitmodels.linear_regression(MPG, x)
    assert list(r.coefficients.index) == ["const", "wt", "hp"]
    assert list(r.pvalues.index) == ["const", "wt", "hp"] and list(r.inverse.columns) == ["const", "wt", "hp"]
    g = fitmodels.logistic_regression(AM, x)
    assert g.std_errors["wt"] == pytest.approx(3.06867511, rel=3e-6)
    c = lifefit.cox_hazard(LUNG[:, 0], LUNG[:, 1],
                           pd.DataFrame(LUNG[:, 2:], columns=["age", "sex", "ph.ecog", "ph.karno"]))
    assert c.hazard_ratios["sex"] == pytest.approx(0.564417582181039, rel=1e-9)
    assert list(c.covariance.index) == ["age", "sex", "ph.ecog", "ph.karno"]


@pytest.mark.parametrize("fn,args", [
    (fitmodels.linear_regression, (MPG, np.column_stack([ONE, WT]))),
    (fitmodels.poisson_regression, (CARB, np.column_stack([ONE, WT]))),
    (lifefit.cox_hazard, (LUNG[:40, 0], LUNG[:40, 1], LUNG[:40, 2:4])),
])
def test_nan_policy_of_the_fits(fn, args):
    args = [np.array(a, dtype=float) for a in args]
    dirty = [a.copy() for a in args]
    dirty[-1][3] = math.nan  # one row of the design
    first = fn(*dirty)[0]
    assert np.all(np.isnan(np.asarray(first, dtype=float)))
    with pytest.raises(ValueError, match="NaN"):
        fn(*dirty, nan_policy="raise")
    kept = fn(*[np.delete(a, 3, axis=0) for a in args])
    omitted = fn(*dirty, nan_policy="omit")
    assert np.array_equal(np.asarray(kept[0]), np.asarray(omitted[0]))


def test_standardised_covariates_remedy_the_absolute_convergence_test():
    # The R coefficients above; covariates on a small scale pass the score test
    # early, standardised ones (rescaled afterwards) do not.
    r_beta = np.array([0.0128386432956120, -0.5719609075024413, 0.6321287947324324, 0.0125460401089927])
    t, s, x = LUNG[:, 0], LUNG[:, 1], LUNG[:, 2:]
    small = lifefit.cox_hazard(t, s, x * 1e-3)
    assert np.max(np.abs(small.beta * 1e-3 / r_beta - 1)) > 1e-10
    sd = x.std(axis=0)
    standard = lifefit.cox_hazard(t, s, (x - x.mean(axis=0)) / sd)
    np.testing.assert_allclose(standard.beta / sd, r_beta, rtol=1e-12)
    np.testing.assert_allclose(standard.std_errors / sd, [0.00940362651544213, 0.16921981792411170,
                                                          0.17609508606795057, 0.00951849719533607],
                               rtol=1e-8)
