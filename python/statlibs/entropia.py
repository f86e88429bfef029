"""Information indices of a distribution of relative frequencies over
categories, and Hutcheson's t test for the difference of two entropies.

A distribution is a sequence of relative frequencies; it is neither normalised
nor validated: elements greater than zero contribute, all others (zero,
negative, NaN) are skipped but still count in its length where the length
enters a formula. Every natural logarithm is divided by `unit`: 1 gives nats,
ln 2 bits, ln 10 decimal digits. NaN elements follow `nan_policy` (by
default they make every result NaN); entropy and dispersion_entropy take a
stack of distributions along `axis`.
"""
from ._core import Array, Count, Export, Int, OutReal, Real, define, tail_folded


def _entropy_difference(call):
    # The sign of H1 - H2 (in nats), which Hutcheson's |t| does not keep.
    return (entropy(call.arrays["p1"]) -  # noqa: F821 (defined below by define())
            entropy(call.arrays["p2"]))  # noqa: F821


_HUTCHESON_TAIL = tail_folded(
    {"two-sided": "the two entropies differ",
     "less": "sample 1 is the less diverse (H1 below H2)",
     "greater": "sample 1 is the more diverse (H1 above H2)"},
    sign=_entropy_difference, upper=False,
    describe="from probability = F(|t|), the lower tail of Student's t: 'two-sided' "
             "2 (1 - probability); the one-sided alternative that the sign of H1 - H2 points to "
             "(H1 > H2: 'greater') 1 - probability, the other probability")

_UNIT = dict(py="unit", default=1.0,
             doc="divisor of the natural logarithms: 1 nats, ln 2 bits, ln 10 decimal digits")

_exports = [
    Export("Entropy", [Array("p", ("n",), doc="relative frequencies"), Count("n"), Real("L", **_UNIT)],
           "double", "entropy",
           summary="Shannon entropy H = -sum p_i ln(p_i) / unit over the elements greater than zero "
                   "(-0.0 when there is none).",
           returns={"entropy": "H in the chosen unit"}, axis=True,
           examples="""
           >>> import math
           >>> entropy([0.25, 0.25, 0.25, 0.25], unit=math.log(2))
           2.0
           >>> entropy([[0.5, 0.25], [0.5, 0.75]], unit=math.log(2))  # one distribution per column
           array([1.        , 0.81127812])
           """),
    Export("DispersionEntropy",
           [Array("p", ("n",), doc="relative frequencies"), Count("n"),
            Int("N", "observations", min=-2**31, doc="number of observations behind p"),
            Real("L", **_UNIT)],
           "double", "variance",
           summary="Sampling variance of the entropy of p estimated from `observations` observations "
                   "(Hutcheson's approximation), (S2 - S1^2)/N + (n - 1)/(2 N^2 unit^2).",
           returns={"variance": "variance of H, in the squared unit of H (infinite or NaN for 0 "
                                "observations)"}, axis=True,
           examples="""
           >>> dispersion_entropy([0.5, 0.5], observations=10)
           0.005
           """),
    Export("Hutcheson",
           [Array("p1", ("c1",), doc="relative frequencies of the first sample"), Count("c1"),
            Int("N1", "observations1", doc="observations of the first sample"),
            Array("p2", ("c2",), doc="relative frequencies of the second sample"), Count("c2"),
            Int("N2", "observations2", doc="observations of the second sample"),
            Real("L", **_UNIT),
            OutReal("statistic"), OutReal("probability")],
           "none",
           summary="Hutcheson's t test for the difference of the entropies of two samples.",
           returns={"statistic": "t = |H1 - H2| / sqrt(V1 + V2), V the variances of dispersion_entropy",
                    "probability": "lower-tail Student t probability of t on the Welch-Satterthwaite "
                                   "degrees of freedom; the two-sided p-value is 2 (1 - probability). "
                                   "Neither output depends on unit."},
           derived=[_HUTCHESON_TAIL],
           examples="""
           >>> r = hutcheson([0.5, 0.3, 0.2], 100, [0.8, 0.1, 0.1], 120)
           >>> print("t = %.4f, p = %.3g" % (r.statistic, r.pvalue))
           t = 4.5830, p = 8.73e-06
           >>> r = hutcheson([0.5, 0.3, 0.2], 100, [0.8, 0.1, 0.1], 120, alternative="greater")
           >>> print("p = %.3g" % r.pvalue)  # sample 1 is the more diverse
           p = 4.37e-06
           """),
    Export("MaxEntropy", [Int("S", "categories", doc="number of categories"), Real("L", **_UNIT)],
           "double", "max_entropy",
           summary="Maximum entropy over `categories` categories, ln(S)/unit (the entropy of the "
                   "uniform distribution).",
           returns={"max_entropy": "ln(S)/unit (-inf for S = 0, NaN for S < 0)"},
           examples="""
           >>> import math
           >>> max_entropy(8, unit=math.log(2))
           3.0
           """),
    Export("RelEntropy", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "relative_entropy", summary="Relative entropy H/Hmax (maximum first).",
           returns={"relative_entropy": "H / Hmax"},
           examples="""
           >>> rel_entropy(h_max=4.0, h=1.0)
           0.25
           """),
    Export("Surplus", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "surplus", summary="Surplus (redundancy) in percent, (1 - H/Hmax) * 100.",
           returns={"surplus": "(1 - H/Hmax) * 100"},
           examples="""
           >>> surplus(h_max=4.0, h=1.0)
           75.0
           """),
    Export("Organization", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "organization", summary="Organisation Hmax - H.",
           returns={"organization": "Hmax - H"},
           examples="""
           >>> organization(h_max=4.0, h=1.0)
           3.0
           """),
]

define(globals(), "entropia", _exports)
