"""Information indices of a distribution of relative frequencies over
categories, and Hutcheson's t test for the difference of two entropies.

A distribution is a sequence of relative frequencies; it is neither normalised
nor validated: elements greater than zero contribute, all others (zero,
negative, NaN) are skipped but still count in its length where the length
enters a formula. Every natural logarithm is divided by `unit`: 1 gives nats,
ln 2 bits, ln 10 decimal digits.
"""
from ._core import Array, Count, Export, Int, OutReal, Real, define

_UNIT = dict(py="unit", default=1.0,
             doc="divisor of the natural logarithms: 1 nats, ln 2 bits, ln 10 decimal digits")

_exports = [
    Export("Entropy", [Array("p", ("n",), doc="relative frequencies"), Count("n"), Real("L", **_UNIT)],
           "double", "entropy",
           summary="Shannon entropy H = -sum p_i ln(p_i) / unit over the elements greater than zero "
                   "(-0.0 when there is none).",
           returns={"entropy": "H in the chosen unit"}),
    Export("DispersionEntropy",
           [Array("p", ("n",), doc="relative frequencies"), Count("n"),
            Int("N", "observations", min=-2**31, doc="number of observations behind p"),
            Real("L", **_UNIT)],
           "double", "variance",
           summary="Sampling variance of the entropy of p estimated from `observations` observations "
                   "(Hutcheson's approximation), (S2 - S1^2)/N + (n - 1)/(2 N^2 unit^2).",
           returns={"variance": "variance of H, in the squared unit of H (infinite or NaN for 0 "
                                "observations)"}),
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
                                   "Neither output depends on unit."}),
    Export("MaxEntropy", [Int("S", "categories", doc="number of categories"), Real("L", **_UNIT)],
           "double", "max_entropy",
           summary="Maximum entropy over `categories` categories, ln(S)/unit (the entropy of the "
                   "uniform distribution).",
           returns={"max_entropy": "ln(S)/unit (-inf for S = 0, NaN for S < 0)"}),
    Export("RelEntropy", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "relative_entropy", summary="Relative entropy H/Hmax (maximum first).",
           returns={"relative_entropy": "H / Hmax"}),
    Export("Surplus", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "surplus", summary="Surplus (redundancy) in percent, (1 - H/Hmax) * 100.",
           returns={"surplus": "(1 - H/Hmax) * 100"}),
    Export("Organization", [Real("Hmax", "h_max", doc="maximum entropy"), Real("H", "h", doc="entropy")],
           "double", "organization", summary="Organisation Hmax - H.",
           returns={"organization": "Hmax - H"}),
]

define(globals(), "entropia", _exports)
