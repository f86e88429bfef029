"""The distribution functions behind p-values and confidence limits
(statlibs._dist, the statlibs_support library) against SciPy 1.10.1, far
tails included: each expected value is scipy.stats.<law>.<function>(*args),
e.g. scipy.stats.chi2.sf(250.0, 3.0)."""
import math

import numpy as np
import pytest

from statlibs import _dist

CASES = [
    (_dist.norm_sf, (-1.5,), 0.9331927987311419),
    (_dist.norm_sf, (0.0,), 0.5),
    (_dist.norm_sf, (1.959963984540054,), 0.025),
    (_dist.norm_sf, (8.0,), 6.22096057427174e-16),
    (_dist.norm_sf, (37.0,), 5.7255712225239266e-300),
    (_dist.norm_cdf, (-20.0,), 2.7536241186061556e-89),
    (_dist.norm_cdf, (-3.5,), 0.00023262907903552502),
    (_dist.norm_cdf, (0.3,), 0.6179114221889526),
    (_dist.norm_ppf, (1e-300,), -37.0470962993612),
    (_dist.norm_ppf, (1e-20,), -9.262340089798409),
    (_dist.norm_ppf, (0.025,), -1.9599639845400545),
    (_dist.norm_ppf, (0.3,), -0.5244005127080409),
    (_dist.norm_ppf, (0.975,), 1.959963984540054),
    (_dist.norm_ppf, (0.999999,), 4.753424308817087),
    (_dist.chi2_sf, (3.84, 1.0), 0.05004352124870519),
    (_dist.chi2_sf, (0.5, 2.5), 0.8638836284585889),
    (_dist.chi2_sf, (250.0, 3.0), 6.543750030967994e-54),
    (_dist.chi2_sf, (1400.0, 40.0), 9.496509257385978e-268),
    (_dist.chi2_sf, (12.0, 300.0), 1.0),
    (_dist.t_sf, (2.0, 3.0), 0.06966298427942155),
    (_dist.t_sf, (-0.5, 30.0), 0.6896384975574363),
    (_dist.t_sf, (40.0, 5.0), 9.205981085886476e-08),
    (_dist.t_sf, (2.5, 3000.0), 0.006236161889520363),
    (_dist.t_sf, (1.0, 0.5), 0.30112161084132205),
    (_dist.t_cdf, (-8.0, 10.0), 5.887471394833078e-06),
    (_dist.t_cdf, (1.2, 1.0), 0.7788579383763046),
    (_dist.f_sf, (3.2, 3.0, 30.0), 0.03735765136716715),
    (_dist.f_sf, (40.0, 1.0, 10.0), 8.630216153154254e-05),
    (_dist.f_sf, (1.1, 50.0, 2000.0), 0.2940555420004857),
    (_dist.f_sf, (0.3, 0.5, 0.7), 0.571304488490303),
]


@pytest.mark.parametrize("fn,args,expected", CASES)
def test_against_scipy(fn, args, expected):
    got = fn(*args)
    assert isinstance(got, float)
    assert got == pytest.approx(expected, rel=1e-12)


def test_arrays_broadcast_and_keep_their_shape():
    x = np.array([[3.84, 250.0], [0.5, 12.0]])
    got = _dist.chi2_sf(x, [1.0, 3.0])
    assert got.shape == (2, 2)
    np.testing.assert_allclose(got, [[0.05004352124870519, 6.543750030967994e-54],
                                     [0.47950012218695337, 0.007383160505359769]], rtol=1e-12)
    assert _dist.norm_sf([]).shape == (0,)


@pytest.mark.parametrize("fn,args,expected", [
    (_dist.norm_ppf, (0.0,), -math.inf), (_dist.norm_ppf, (1.0,), math.inf),
    (_dist.norm_ppf, (1.5,), math.nan), (_dist.norm_sf, (math.nan,), math.nan),
    (_dist.norm_cdf, (-math.inf,), 0.0), (_dist.chi2_sf, (0.0, 2.0), 1.0),
    (_dist.chi2_sf, (1.0, 0.0), math.nan), (_dist.t_sf, (math.inf, 4.0), 0.0),
    (_dist.t_sf, (1.0, math.inf), 0.15865525393145707),  # the normal law's: scipy.stats.norm.sf(1.0)
    (_dist.f_sf, (0.0, 2.0, 3.0), 1.0), (_dist.f_sf, (1.0, -1.0, 3.0), math.nan),
])
def test_domain_edges(fn, args, expected):
    got = fn(*args)
    if math.isnan(expected):
        assert math.isnan(got)
    else:
        assert got == pytest.approx(expected, rel=1e-13)
