"""Two-way contingency tables: divergence from independence, association
measures, symmetry of square tables, a Monte Carlo exact test and the count of
tables with given margins.

A table is a 2-D array of counts, rows by columns (any layout; it is passed to
the library column-major). Expected counts under independence are
E = r_i c_j / N.
"""
from ._core import Array, Count, Export, OutReal, Real, define


def _table():
    return [Array("table", ("R", "C"), doc="counts, rows x columns"), Count("R"), Count("C")]


def _square():
    return [Array("table", ("k", "k"), doc="counts of a square k x k table"), Count("k")]


def _stat(c, summary, returns, args=None, **kw):
    return Export(c, args or _table(), "double", "statistic", summary=summary,
                  returns={"statistic": returns}, **kw)


_exports = [
    _stat("ChiSquare", "Pearson's X^2 = sum (O - E)^2 / E over cells with E != 0.",
          "X^2 (refer to chi-square on (R-1)(C-1) degrees of freedom; no probability is returned)"),
    _stat("LikelihoodRatio", "Likelihood-ratio G^2 = 2 sum O ln(O/E) over cells with E != 0 and O != 0.",
          "G^2"),
    _stat("CressieRead",
          "Cressie-Read power divergence 2/(lambda(lambda+1)) sum O((O/E)^lambda - 1) over cells with "
          "E != 0 and O != 0.",
          "the divergence (lambda = 0 or -1 divide by zero: infinite or NaN)",
          args=_table() + [Real("lambda", "lambda_", default=2.0 / 3.0, doc="power lambda")]),
    _stat("Hellinger",
          "Blended weight Hellinger distance sum ((O - E)/(w sqrt O + (1 - w) sqrt E))^2 over every "
          "cell (w = 0 gives X^2, w = 1 Neyman's statistic).",
          "the distance", args=_table() + [Real("w", default=0.5, doc="blending weight")]),
    _stat("Haberman", "Haberman's statistic (sum 1/E - K^2/N) / sqrt(32 (K - 1)), K = R*C, every cell.",
          "the statistic"),
    _stat("Zelterman", "Zelterman's statistic R*C + sum ((O - E)^2 - O)/E over cells with E != 0.",
          "the statistic"),
    _stat("SimonoffTsai",
          "Simonoff-Tsai statistic sqrt(q/X^2) * sum |O - E|^3/E^2 / X^2 / 3, q the upper 5 % "
          "chi-square point on (R-1)(C-1) degrees of freedom.",
          "the statistic; NaN when R or C is 1"),
    Export("PearsonX", _table() + [OutReal("chiSquare")], "double", "coefficient",
           summary="Pearson's contingency coefficient sqrt(X^2/(X^2 + N)).",
           returns={"coefficient": "the contingency coefficient", "chi_square": "X^2"}),
    Export("Cramer", _table() + [OutReal("factor")], "double", "v",
           summary="Cramer's V = sqrt(X^2/(m - 1)/N), m = min(R, C).",
           returns={"v": "Cramer's V (infinite or NaN when m = 1)", "factor": "1/((m - 1) N)"}),
    Export("Kendall", _table() + [OutReal("variance")], "double", "tau_b",
           summary="Kendall's tau_b over ordered rows and columns.",
           returns={"tau_b": "tau_b",
                    "variance": "(4N + 10)/(9N(N - 1)), its variance under independence without ties"}),
    Export("Somers", _table() + [OutReal("dColumnsGivenRows"), OutReal("dRowsGivenColumns")], "none",
           summary="Somers' d in both directions.",
           returns={"d_columns_given_rows": "d with the row variable independent",
                    "d_rows_given_columns": "d with the column variable independent"}),
    _stat("BowkerTest", "Bowker's symmetry statistic sum_{i<j} (O_ij - O_ji)^2/(O_ij + O_ji).",
          "the statistic, on k(k-1)/2 degrees of freedom (no probability returned); NaN when an "
          "off-diagonal pair is empty", args=_square()),
    _stat("StuartMaxwellTest", "Stuart-Maxwell marginal homogeneity statistic d'V^-1 d.",
          "the statistic, on k - 1 degrees of freedom (no probability returned); 0 when V is "
          "singular and for k < 2", args=_square()),
    _stat("BhapkarTest", "Bhapkar's marginal homogeneity statistic N d'W^-1 d on proportions.",
          "the statistic, on k - 1 degrees of freedom (no probability returned); 0 when W is "
          "singular and for k < 2", args=_square()),
    Export("FreemanHaltonMC", _table() + [Real("B", "replicates", default=10000.0,
                                                doc="number of random tables, floor(B) are drawn")],
           "double", "probability", py="freeman_halton_mc",
           summary="Monte Carlo p-value of the Freeman-Halton exact test: of floor(B) random tables with "
                   "the table's margins (cells truncated to integers), the share at most as probable as "
                   "the table (relative tolerance 1e-7). Deterministic (fixed seed).",
           returns={"probability": "the p-value (upper tail: tables at most as probable); NaN for "
                                   "B = 0, B NaN or at least 2^53, a non-finite or negative cell, "
                                   "margins beyond 32 bits"}),
    Export("GailMantel", _table(), "double", "count",
           summary="Gail-Mantel approximation of the number of tables with the table's margins, "
                   "rounded up to a whole number.",
           returns={"count": "the approximate count; 1 for a single row or column"}),
]

define(globals(), "tallygrid", _exports)
