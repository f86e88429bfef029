"""Two-way contingency tables: divergence from independence, association
measures, symmetry of square tables, a Monte Carlo exact test and the count of
tables with given margins.

A table is a 2-D array of counts, rows by columns (any layout; it is passed to
the library column-major). Expected counts under independence are
E = r_i c_j / N. The statistics with a conventional chi-square reference law
come with their degrees of freedom `df` and the upper-tail `pvalue`; a NaN
cell follows `nan_policy` (by default it makes the statistic and p-value NaN;
the export itself would read the cell's row and column as empty).
"""
import math

import numpy as np

from ._core import Array, Count, Derivation, Export, OutReal, Real, define, tail_is_probability


def _table():
    return [Array("table", ("R", "C"), doc="counts, rows x columns"), Count("R"), Count("C")]


def _square():
    return [Array("table", ("k", "k"), doc="counts of a square k x k table"), Count("k")]


class ChiSquareLaw(Derivation):
    """`df` and the upper-tail chi-square `pvalue` of a statistic, the degrees
    of freedom from the table by `df(table)`; the p-value is NaN where
    `undefined(statistic, table)` is true or df < 1."""
    fields = ("df", "pvalue")

    def __init__(self, df, df_doc, undefined=None):
        self.df = df
        self.undefined = undefined
        self.describe = "the upper tail of the chi-square law on df = %s degrees of freedom" % df_doc
        self.docs = {"df": "degrees of freedom of the reference chi-square law, " + df_doc,
                     "pvalue": "p-value: " + self.describe}

    def compute(self, call):
        from ._dist import chi2_sf
        table = call.arrays["table"]
        statistic = call.values["statistic"]
        df = self.df(table)
        if df < 1 or math.isnan(statistic) or (self.undefined and self.undefined(statistic, table)):
            return {"df": df, "pvalue": math.nan}
        return {"df": df, "pvalue": float(chi2_sf(statistic, df))}


def _independence_df(table):
    # Rows and columns with a zero total take no part in the statistic (their
    # expected counts are 0), so they take none in the degrees of freedom.
    rows = int(np.count_nonzero(table.sum(axis=1)))
    columns = int(np.count_nonzero(table.sum(axis=0)))
    return max(rows - 1, 0) * max(columns - 1, 0)


_INDEPENDENCE = ChiSquareLaw(_independence_df, "(R' - 1)(C' - 1), R' and C' the rows and columns with a "
                                               "non-zero total")


def _margins_differ(statistic, table):
    # The marginal homogeneity statistics return 0 both for equal margins and
    # for a singular variance matrix; with margins that differ, a 0 is the
    # singular case, where the statistic is not defined.
    difference = np.abs(table.sum(axis=0) - table.sum(axis=1))
    return statistic == 0.0 and bool(np.any(difference > 1e-12 * np.abs(table).sum()))


_MARGINAL = ChiSquareLaw(lambda t: t.shape[0] - 1, "k - 1",
                         undefined=_margins_differ)

_NO_LAW = " There is no standard reference law for this statistic, so no p-value is given."


def _stat(c, summary, returns, args=None, law=None, notes="", **kw):
    return Export(c, args or _table(), "double", "statistic", summary=summary,
                  returns={"statistic": returns}, derived=[law] if law else [],
                  notes=(notes + _NO_LAW).strip() if law is None else notes, **kw)


_T = "[[12, 5, 3], [7, 9, 4], [2, 6, 11]]"

_exports = [
    _stat("ChiSquare", "Pearson's X^2 = sum (O - E)^2 / E over cells with E != 0.",
          "X^2", law=_INDEPENDENCE,
          examples="""
          >>> r = chi_square(%s)
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (14.8993, 4, 0.0049)
          """ % _T),
    _stat("LikelihoodRatio", "Likelihood-ratio G^2 = 2 sum O ln(O/E) over cells with E != 0 and O != 0.",
          "G^2", law=_INDEPENDENCE,
          examples="""
          >>> r = likelihood_ratio(%s)
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (15.0839, 4, 0.0045)
          """ % _T),
    _stat("CressieRead",
          "Cressie-Read power divergence 2/(lambda(lambda+1)) sum O((O/E)^lambda - 1) over cells with "
          "E != 0 and O != 0.",
          "the divergence (lambda = 0 or -1 divide by zero: infinite or NaN)",
          args=_table() + [Real("lambda", "lambda_", default=2.0 / 3.0, doc="power lambda")],
          law=_INDEPENDENCE,
          examples="""
          >>> r = cressie_read(%s)
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (14.8141, 4, 0.0051)
          """ % _T),
    _stat("Hellinger",
          "Blended weight Hellinger distance sum ((O - E)/(w sqrt O + (1 - w) sqrt E))^2 over every "
          "cell (w = 0 gives X^2, w = 1 Neyman's statistic).",
          "the distance", args=_table() + [Real("w", default=0.5, doc="blending weight")],
          law=_INDEPENDENCE,
          notes="Every member of the family has the chi-square limit of X^2 under independence "
                "(w = 0.5 gives 4 sum (sqrt O - sqrt E)^2, the Freeman-Tukey form).",
          examples="""
          >>> r = hellinger(%s)
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (15.7346, 4, 0.0034)
          """ % _T),
    _stat("Haberman", "Haberman's statistic (sum 1/E - K^2/N) / sqrt(32 (K - 1)), K = R*C, every cell.",
          "the statistic",
          examples="""
          >>> print('%%.4g' %% haberman(%s))
          0.000406
          """ % _T),
    _stat("Zelterman", "Zelterman's statistic R*C + sum ((O - E)^2 - O)/E over cells with E != 0.",
          "the statistic",
          examples="""
          >>> round(zelterman(%s), 4)
          14.8931
          """ % _T),
    _stat("SimonoffTsai",
          "Simonoff-Tsai statistic sqrt(q/X^2) * sum |O - E|^3/E^2 / X^2 / 3, q the upper 5 % "
          "chi-square point on (R-1)(C-1) degrees of freedom.",
          "the statistic; NaN when R or C is 1",
          examples="""
          >>> round(simonoff_tsai(%s), 4)
          0.1832
          """ % _T),
    Export("PearsonX", _table() + [OutReal("chiSquare")], "double", "coefficient",
           summary="Pearson's contingency coefficient sqrt(X^2/(X^2 + N)).",
           returns={"coefficient": "the contingency coefficient", "chi_square": "X^2"},
           notes="A measure of association: its test is that of chi_square.",
           examples="""
           >>> r = pearson_x(%s)
           >>> round(r.coefficient, 4), round(r.chi_square, 4)
           (0.449, 14.8993)
           """ % _T),
    Export("Cramer", _table() + [OutReal("factor")], "double", "v",
           summary="Cramer's V = sqrt(X^2/(m - 1)/N), m = min(R, C).",
           returns={"v": "Cramer's V (infinite or NaN when m = 1)", "factor": "1/((m - 1) N)"},
           notes="A measure of association: its test is that of chi_square.",
           examples="""
           >>> r = cramer(%s)
           >>> round(r.v, 4), round(r.factor, 6)
           (0.3553, 0.008475)
           """ % _T),
    Export("Kendall", _table() + [OutReal("variance")], "double", "tau_b",
           summary="Kendall's tau_b over ordered rows and columns.",
           returns={"tau_b": "tau_b",
                    "variance": "(4N + 10)/(9N(N - 1)), its variance under independence without ties"},
           notes="No p-value: the variance is that of tau for untied data, and the observations of a "
                 "table are tied wherever a row or a column holds more than one, so tau_b / "
                 "sqrt(variance) has no standard law.",
           examples="""
           >>> r = kendall(%s)
           >>> round(r.tau_b, 4), round(r.variance, 6)
           (0.4193, 0.007988)
           """ % _T),
    Export("Somers", _table() + [OutReal("dColumnsGivenRows"), OutReal("dRowsGivenColumns")], "none",
           summary="Somers' d in both directions.",
           returns={"d_columns_given_rows": "d with the row variable independent",
                    "d_rows_given_columns": "d with the column variable independent"},
           notes="Measures of association; no variance and no p-value.",
           examples="""
           >>> r = somers(%s)
           >>> round(r.d_columns_given_rows, 4), round(r.d_rows_given_columns, 4)
           (0.419, 0.4197)
           """ % _T),
    _stat("BowkerTest", "Bowker's symmetry statistic sum_{i<j} (O_ij - O_ji)^2/(O_ij + O_ji).",
          "the statistic; NaN when an off-diagonal pair is empty", args=_square(),
          law=ChiSquareLaw(lambda t: t.shape[0] * (t.shape[0] - 1) // 2, "k(k - 1)/2"),
          examples="""
          >>> r = bowker([[20, 5, 3], [10, 30, 4], [6, 9, 25]])
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (4.5897, 3, 0.2044)
          """),
    _stat("StuartMaxwellTest", "Stuart-Maxwell marginal homogeneity statistic d'V^-1 d.",
          "the statistic; 0 when V is singular and for k < 2", args=_square(), law=_MARGINAL,
          notes="A statistic of 0 with margins that differ comes from a singular V: df is then kept "
                "and the p-value is NaN.",
          examples="""
          >>> r = stuart_maxwell([[20, 5, 3], [10, 30, 4], [6, 9, 25]])
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (4.0089, 2, 0.1347)
          """),
    _stat("BhapkarTest", "Bhapkar's marginal homogeneity statistic N d'W^-1 d on proportions.",
          "the statistic; 0 when W is singular and for k < 2", args=_square(), law=_MARGINAL,
          notes="A statistic of 0 with margins that differ comes from a singular W: df is then kept "
                "and the p-value is NaN.",
          examples="""
          >>> r = bhapkar([[20, 5, 3], [10, 30, 4], [6, 9, 25]])
          >>> round(r.statistic, 4), r.df, round(r.pvalue, 4)
          (4.1578, 2, 0.1251)
          """),
    Export("FreemanHaltonMC", _table() + [Real("B", "replicates", default=10000.0,
                                                doc="number of random tables, floor(B) are drawn")],
           "double", "probability", py="freeman_halton_mc",
           summary="Monte Carlo p-value of the Freeman-Halton exact test: of floor(B) random tables with "
                   "the table's margins (cells truncated to integers), the share at most as probable as "
                   "the table (relative tolerance 1e-7). Deterministic (fixed seed).",
           returns={"probability": "the p-value (upper tail: tables at most as probable); NaN for "
                                   "B = 0, B NaN or at least 2^53, a non-finite or negative cell, "
                                   "margins beyond 32 bits"},
           derived=[tail_is_probability("the probability itself (the share of tables at most as "
                                        "probable)")],
           examples="""
           >>> r = freeman_halton_mc([[3, 1], [1, 3]], replicates=1000)
           >>> 0 <= r.pvalue <= 1 and r.pvalue == r.probability
           True
           """),
    Export("GailMantel", _table(), "double", "count",
           summary="Gail-Mantel approximation of the number of tables with the table's margins, "
                   "rounded up to a whole number.",
           returns={"count": "the approximate count; 1 for a single row or column"},
           notes="A count, not a test.",
           examples="""
           >>> gail_mantel([[1, 1], [1, 1]]) >= 1
           True
           """),
]

define(globals(), "tallygrid", _exports)
