// How each test's `pvalue` is formed from the `probability` its export
// computes (the tail each header documents), the convention of the Python
// package. One entry a line: scripts/gen_js.py reads the flags and texts for
// the declarations.
//   same        the probability is the p-value (an upper tail of a statistic
//               that rejects when large, or the lower tail of one that
//               rejects when small);
//   complement  the probability is the lower tail of a statistic that rejects
//               when large: the p-value is 1 - probability;
//   symmetric   the probability is F(z), the lower tail of z under a law
//               symmetric about 0: 'less' F(z), 'greater' 1 - F(z),
//               'two-sided' (the default) 2 min(F(z), 1 - F(z));
//               With `orient`, z measures the data in the opposite sense to
//               the alternatives' meanings when orient(...) < 0 (less and
//               greater exchange);
//   folded      the probability is a tail of |z|, z with a law symmetric
//               about 0: the upper tail 1 - F(|z|) (`upper`) or the lower
//               tail F(|z|); sign(...) gives the sign of z, positive in the
//               sense of 'greater'. 'two-sided' is twice the upper tail of
//               |z| (at most 1); the one-sided alternative that z's sign
//               points to takes the upper tail of |z|, the other its
//               complement;
//   chiSquare   a table statistic referred to the chi-square law: `df` its
//               degrees of freedom by the rule `law` and the upper tail of
//               that law at the statistic as `pvalue` (NaN where df < 1, the
//               statistic is NaN or, for marginal homogeneity, a 0 stands for
//               a singular variance matrix);
//   none        no p-value is formed (NaN): the probability's reference law
//               is not the statistic's law under the null hypothesis;
//   byCount     Epps and Pulley's: the probability is an upper tail for
//               4 <= n <= 9 (the p-value), a lower tail of a statistic that
//               rejects when large otherwise.
// CoxTest's z grows with the exponential scores of the events of the larger
// sample (sample 1 when count1 >= count2).
import { chiSquareUpper } from "./laws.js";

function largerFirst(values, counts) {
  return counts.count1 >= counts.count2 ? 1 : -1;
}
// D'Agostino's export gives statistic and probability 0 for a sample of
// zero spread: no p-value is formed from them.
function zeroStatistic(values) {
  return values.statistic === 0;
}
function statisticSign(values) {
  return values.statistic;
}
// The sign of H1 - H2 (in nats), which Hutcheson's |t| does not keep.
function entropyDifference(values, counts, arrays) {
  const h = (p) => {
    let s = 0;
    for (let i = 0; i < p.length; ++i) if (p[i] > 0) s -= p[i] * Math.log(p[i]);
    return s;
  };
  return h(arrays.p1) - h(arrays.p2);
}

export const TAILS = {
  SkewnessTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(G1 / SE1): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  KurtosisTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(G2 / SE2): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  DAgostinoTest: { form: "symmetric", alternatives: true, undefined: zeroStatistic, doc: "from probability = Phi(z): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability; NaN with zero spread (statistic and probability 0)" },
  GearyTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(z): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  JarqueBeraTest: { form: "same", doc: "the probability itself (upper tail)" },
  KolmogorovTest: { form: "complement", doc: "1 - probability" },
  KolmogorovSimpleTest: { form: "complement", doc: "1 - probability" },
  SmirnovTest: { form: "complement", doc: "1 - probability" },
  AndersonDarlingTest: { form: "same", doc: "the probability itself (upper tail)" },
  CramerVonMisesTest: { form: "complement", doc: "1 - probability" },
  ChiSquareFisherTest: { form: "same", doc: "the probability itself (upper tail)" },
  ShapiroWilkTest: { form: "same", doc: "the probability itself (small W speaks against normality)" },
  ShapiroFranciaTest: { form: "complement", doc: "1 - probability" },
  MardiaSkewnessTest: { form: "same", doc: "the probability itself (upper tail)" },
  MardiaKurtosisTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(z): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  HenzeZirklerTest: { form: "none", doc: "none (NaN): T is formed from the products g_ik rather than the distances between observations, so the standard normal is not its law under normality and neither probability nor 1 - probability is a p-value" },
  EppsPulleyTest: { form: "byCount", doc: "the probability for 4 <= n <= 9, 1 - probability otherwise" },
  CoxTest: { form: "symmetric", alternatives: true, orient: largerFirst, doc: "from probability = Phi(z), z growing with the lifetimes of the larger sample: two-sided 2 min(probability, 1 - probability); greater (sample 1 survives longer) 1 - probability when sample 1 is the larger (count1 >= count2), probability otherwise; less the other one" },
  GehanTest: { form: "folded", alternatives: true, upper: true, sign: statisticSign, doc: "from probability = 1 - Phi(|W|/sqrt(V)): two-sided 2 probability; the one-sided alternative that the sign of W points to (W > 0: greater, sample 1 survives longer) probability, the other 1 - probability" },
  Hutcheson: { form: "folded", alternatives: true, upper: false, sign: entropyDifference, doc: "from probability = F(|t|), the lower tail of Student's t: two-sided 2 (1 - probability); the one-sided alternative that the sign of H1 - H2 points to (H1 > H2: greater) 1 - probability, the other probability" },
  FreemanHaltonMC: { form: "same", doc: "the probability itself (the share of tables at most as probable)" },
  ChiSquare: { form: "chiSquare", law: "independence", doc: "the upper tail of the chi-square law on df = (R' - 1)(C' - 1) degrees of freedom, R' and C' the rows and columns with a non-zero total" },
  LikelihoodRatio: { form: "chiSquare", law: "independence", doc: "the upper tail of the chi-square law on df = (R' - 1)(C' - 1) degrees of freedom, R' and C' the rows and columns with a non-zero total" },
  CressieRead: { form: "chiSquare", law: "independence", doc: "the upper tail of the chi-square law on df = (R' - 1)(C' - 1) degrees of freedom, R' and C' the rows and columns with a non-zero total" },
  Hellinger: { form: "chiSquare", law: "independence", doc: "the upper tail of the chi-square law on df = (R' - 1)(C' - 1) degrees of freedom, R' and C' the rows and columns with a non-zero total" },
  BowkerTest: { form: "chiSquare", law: "symmetry", doc: "the upper tail of the chi-square law on df = k(k - 1)/2 degrees of freedom" },
  StuartMaxwellTest: { form: "chiSquare", law: "marginal", doc: "the upper tail of the chi-square law on df = k - 1 degrees of freedom (NaN when a 0 statistic stands for a singular variance matrix: margins that differ)" },
  BhapkarTest: { form: "chiSquare", law: "marginal", doc: "the upper tail of the chi-square law on df = k - 1 degrees of freedom (NaN when a 0 statistic stands for a singular variance matrix: margins that differ)" },
};

export const ALTERNATIVES = ["two-sided", "less", "greater"];

// Row and column totals of a table given column-major (element (i, j) at
// i + j*rows).
function totals(flat, rows, cols) {
  const r = new Float64Array(rows), c = new Float64Array(cols);
  for (let j = 0; j < cols; ++j) {
    for (let i = 0; i < rows; ++i) {
      r[i] += flat[i + j * rows];
      c[j] += flat[i + j * rows];
    }
  }
  return [r, c];
}

const nonZero = (v) => v.filter((x) => x !== 0).length;

// Degrees of freedom of a table statistic. Rows and columns with a zero total
// take no part in the independence statistics (their expected counts are 0),
// so they take none in the degrees of freedom.
function degreesOfFreedom(law, table, counts) {
  if (law === "independence") {
    const [r, c] = totals(table, counts.R, counts.C);
    return Math.max(nonZero(r) - 1, 0) * Math.max(nonZero(c) - 1, 0);
  }
  return law === "symmetry" ? Math.floor((counts.k * (counts.k - 1)) / 2) : counts.k - 1;
}

// The marginal homogeneity statistics return 0 both for equal margins and
// for a singular variance matrix; with margins that differ, a 0 is the
// singular case, where the statistic is not defined.
function marginsDiffer(statistic, table, k) {
  if (statistic !== 0) return false;
  const [r, c] = totals(table, k, k);
  let size = 0;
  for (let i = 0; i < table.length; ++i) size += Math.abs(table[i]);
  for (let i = 0; i < k; ++i) if (Math.abs(c[i] - r[i]) > 1e-12 * size) return true;
  return false;
}

// The fields a test's tail adds to its results: `pvalue`, and `df` for the
// chi-square law.
export function derive(tail, values, counts, arrays, alternative) {
  if (tail.form !== "chiSquare") {
    return { pvalue: pvalue(tail, values.probability, alternative, values, counts, arrays) };
  }
  const statistic = values.statistic;
  const df = degreesOfFreedom(tail.law, arrays.table, counts);
  if (df < 1 || Number.isNaN(statistic) || (tail.law === "marginal" && marginsDiffer(statistic, arrays.table, counts.k))) {
    return { df, pvalue: NaN };
  }
  return { df, pvalue: chiSquareUpper(statistic, df) };
}

// The p-value of one call: `probability` as the export gave it, `values` the
// named results, `counts` the sizes by C name, `arrays` the input arrays by
// name.
export function pvalue(tail, probability, alternative, values, counts, arrays) {
  const p = probability;
  if (Number.isNaN(p) || (tail.undefined && tail.undefined(values, counts, arrays))) return NaN;
  switch (tail.form) {
    case "none":
      return NaN;
    case "same":
      return p;
    case "complement":
      return 1 - p;
    case "byCount":
      return counts.n >= 4 && counts.n <= 9 ? p : 1 - p;
    case "symmetric":
      if (tail.orient && tail.orient(values, counts, arrays) < 0) {
        alternative = { less: "greater", greater: "less" }[alternative] ?? alternative;
      }
      if (alternative === "less") return p;
      if (alternative === "greater") return 1 - p;
      return Math.min(1, 2 * Math.min(p, 1 - p));
    case "folded": {
      const beyond = tail.upper ? p : 1 - p; // P(|Z| >= |z|) / 2
      const within = tail.upper ? 1 - p : p;
      if (alternative === "two-sided") return Math.min(1, 2 * beyond);
      const positive = tail.sign(values, counts, arrays) >= 0;
      return positive === (alternative === "greater") ? beyond : within;
    }
    default:
      throw new Error(`unknown tail ${tail.form}`);
  }
}
