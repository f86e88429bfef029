// What the exports cannot take beyond their sizes, checked before the call
// (the same rules as the Python package), and the trimming of outputs to
// their written part. Each check returns a message, or null.

const isStatus = (s) => {
  for (let i = 0; i < s.length; ++i) if (s[i] !== 0 && s[i] !== 1) return false;
  return true;
};

function statuses(arrays) {
  for (const name of ["status", "status1", "status2"]) {
    const s = arrays[name];
    if (s && !isStatus(s)) return `${name} must hold 1 (event) or 0 (censored)`;
  }
  return null;
}

function sortedCensored(arrays) {
  const t = arrays.times;
  for (let i = 1; i < t.length; ++i) {
    if (!(t[i] >= t[i - 1])) return "times must be non-decreasing";
  }
  return statuses(arrays);
}

function groups(least, what) {
  return (arrays, counts) => {
    const { sizes, indices } = arrays;
    let total = 0;
    for (let i = 0; i < sizes.length; ++i) {
      if (sizes[i] < least(counts.p)) return `every group needs ${what}, got a size of ${sizes[i]}`;
      total += sizes[i];
    }
    if (indices.length !== total) {
      return `indices has ${indices.length} entries, but the sizes add up to ${total}`;
    }
    for (let i = 0; i < indices.length; ++i) {
      if (indices[i] < 1 || indices[i] > counts.rows) {
        return `indices must be 1-based rows of data, within 1 ... ${counts.rows}`;
      }
    }
    return null;
  };
}

const moreThanVariables = (c) =>
  c.n > c.p ? null : `needs more observations than variables, got n = ${c.n}, p = ${c.p}`;

function fit(k) {
  return (c) =>
    c.n > k + 1 ? null : `needs more than ${k + 1} observations for ${k} parameter${k > 1 ? "s" : ""}, got n = ${c.n}`;
}

// Checks of counts, by export.
export const COUNT_CHECKS = {
  MardiaSkewnessTest: moreThanVariables,
  MardiaKurtosisTest: moreThanVariables,
  HenzeZirklerTest: moreThanVariables,
  DurbinWatsonBetaPars: (c) =>
    c.T > c.k + 1 ? null : `needs T > k + 1 observations, got T = ${c.T}, k = ${c.k}`,
  ExpFitting: fit(1),
  RayleighFitting: fit(1),
  WeibullFitting: fit(2),
  GompertzFitting: fit(2),
  GammaFitting: fit(2),
  LognormalFitting: fit(2),
  LoglogisticFitting: fit(2),
  Kruskal: (c) => (c.q <= c.n ? null : `q = ${c.q} exceeds the number of points n = ${c.n}`),
};

// Checks of array contents (arrays by JS name, as flat sequences), by export.
export const ARRAY_CHECKS = {
  Survive: sortedCensored,
  Hazard: sortedCensored,
  ExpFitting: statuses,
  RayleighFitting: statuses,
  WeibullFitting: statuses,
  GompertzFitting: statuses,
  GammaFitting: statuses,
  LognormalFitting: statuses,
  LoglogisticFitting: statuses,
  CoxTest: statuses,
  GehanTest: statuses,
  CoxHazard: statuses,
  FDA: groups(() => 2, "at least two observations"),
  CDA: groups(() => 2, "at least two observations"),
  LDA: groups((p) => p + 1, "more observations than variables"),
};

// Outputs trimmed to their written part: finish(values, status) rewrites the
// named results in place, or returns an error to raise.
function productLimit(estimate) {
  return (values) => {
    const m = values.m;
    if (m === 0) return { status: -1, message: "returned no distinct time: a scratch allocation failed" };
    for (const name of [estimate, "eventTimes", "stdError", "lower", "upper"]) {
      values[name] = values[name].slice(0, m);
    }
    return null;
  };
}

export const FINISH = {
  Survive: productLimit("survival"),
  Hazard: productLimit("hazard"),
  // One stress per pass, the pass that ended the run included; on the
  // iteration limit (or a failure of the scaling) one per step taken.
  Kruskal: (values, status) => {
    const written = status === 0 || status === -4 ? values.iterations + 1 : values.iterations;
    values.stress = values.stress.slice(0, Math.max(0, Math.min(written, values.stress.length)));
    return null;
  },
};
