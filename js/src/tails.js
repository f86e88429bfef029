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
//   folded      the probability is the upper tail 1 - F(|z|) and the sign of
//               the returned statistic is the sign of z: 'two-sided' twice
//               it, the one-sided alternative z points to the probability,
//               the other its complement;
//   twiceUpper  the probability is F(|t|), the lower tail of |t|: the p-value
//               is 2 (1 - F(|t|)) (the statistic carries no sign);
//   byCount     Epps and Pulley's: the probability is an upper tail for
//               4 <= n <= 9 (the p-value), a lower tail of a statistic that
//               rejects when large otherwise.
export const TAILS = {
  SkewnessTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(G1 / SE1): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  KurtosisTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(G2 / SE2): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  DAgostinoTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(z): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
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
  HenzeZirklerTest: { form: "complement", doc: "1 - probability" },
  EppsPulleyTest: { form: "byCount", doc: "the probability for 4 <= n <= 9, 1 - probability otherwise" },
  CoxTest: { form: "symmetric", alternatives: true, doc: "from probability = Phi(z): two-sided 2 min(probability, 1 - probability), less probability, greater 1 - probability" },
  GehanTest: { form: "folded", alternatives: true, doc: "two-sided twice the probability; the one-sided alternative that the sign of W points to the probability, the other 1 - probability" },
  Hutcheson: { form: "twiceUpper", doc: "two-sided 2 (1 - probability)" },
  FreemanHaltonMC: { form: "same", doc: "the probability itself" },
};

export const ALTERNATIVES = ["two-sided", "less", "greater"];

// The p-value of one call: `probability` as the export gave it, `values` the
// named results, `counts` the sizes by C name.
export function pvalue(tail, probability, alternative, values, counts) {
  const p = probability;
  if (Number.isNaN(p)) return NaN;
  switch (tail.form) {
    case "same":
      return p;
    case "complement":
      return 1 - p;
    case "twiceUpper":
      return Math.min(1, 2 * (1 - p));
    case "byCount":
      return counts.n >= 4 && counts.n <= 9 ? p : 1 - p;
    case "symmetric":
      if (alternative === "less") return p;
      if (alternative === "greater") return 1 - p;
      return Math.min(1, 2 * Math.min(p, 1 - p));
    case "folded": {
      if (alternative === "two-sided") return Math.min(1, 2 * p);
      const positive = values.statistic >= 0;
      return positive === (alternative === "greater") ? p : 1 - p;
    }
    default:
      throw new Error(`unknown tail ${tail.form}`);
  }
}
