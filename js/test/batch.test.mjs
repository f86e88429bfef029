// The batch loops of the combined module against the single calls: every
// statistic, probability and p-value the same bits as calling the export's
// function once per sample, for the rows of a matrix and for ragged slices,
// with a sample holding a NaN and one of a size the export cannot take.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { load } from "../src/index.js";
import { modulePath } from "./support.mjs";

const suite = await load(readFileSync(modulePath("statlibs")));

// Deterministic samples (a linear congruential generator), some skewed.
function samples(count, size, seed) {
  let state = seed;
  const next = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
  return Array.from({ length: count }, (_, i) =>
    Array.from({ length: typeof size === "function" ? size(i) : size }, () => (i % 3 ? next() : Math.exp(3 * next()))));
}

function sameAsSingle(result, test, list, options) {
  list.forEach((s, i) => {
    let single;
    try {
      single = options ? test(s, options) : test(s);
    } catch (error) {
      assert.ok(result.errors[i] instanceof error.constructor, `sample ${i}: ${result.errors[i]}`);
      assert.equal(result.errors[i].message, error.message);
      for (const f of ["statistic", "probability", "pvalue"]) assert.ok(Number.isNaN(result[f][i]), `sample ${i} ${f}`);
      return;
    }
    assert.equal(result.errors[i], null, `sample ${i}`);
    for (const f of ["statistic", "probability", "pvalue"]) {
      assert.ok(Object.is(result[f][i], single[f]), `${test.name} sample ${i} ${f}: ${result[f][i]} and ${single[f]}`);
    }
  });
}

test("rows and slices give the single call's bits, NaN and bad sizes included", () => {
  const { bellshape } = suite;
  const cases = [
    [bellshape.shapiroWilk, undefined],
    [bellshape.andersonDarling, undefined],
    [bellshape.dAgostino, undefined],
    [bellshape.eppsPulley, undefined],
    [bellshape.skewness, { alternative: "greater" }],
    [bellshape.kurtosis, { alternative: "less" }],
  ];
  for (const [fn, options] of cases) {
    const rows = samples(40, 12, 7);
    rows[5][3] = NaN;
    rows[9].fill(4.25); // zero spread
    const r = suite.batch.rows(fn, rows, options);
    assert.deepEqual([r.flags[0], r.flags[5]], [0, 2], fn.name);
    sameAsSingle(r, fn, rows, options);

    // Sizes 0 to 60: below and above the range of some tests.
    const ragged = samples(61, (i) => i, 11);
    ragged[20][4] = NaN;
    const s = suite.batch.slices(fn, ragged, options);
    assert.equal(s.flags[1], 1, fn.name);
    sameAsSingle(s, fn, ragged, options);
  }
  // A size the export rejects: the single call's error, NaN fields.
  const short = suite.batch.rows(bellshape.shapiroWilk, [[1, 2], [3, 4]]);
  assert.ok(short.errors.every((e) => e instanceof RangeError));
  assert.deepEqual(Array.from(short.flags), [1, 1]);
});

test("the batch takes the one-sample tests of its own module only", async () => {
  assert.throws(() => suite.batch.rows(suite.bellshape.kolmogorovSimple, [[1, 2, 3]]), TypeError);
  assert.throws(() => suite.batch.rows((x) => x, [[1, 2, 3]]), TypeError);
  const other = await load(readFileSync(modulePath("statlibs")));
  assert.throws(() => suite.batch.rows(other.bellshape.shapiroWilk, [[1, 2, 3]]), TypeError);
  assert.throws(() => suite.batch.rows(suite.bellshape.shapiroWilk, [[1, 2, 3], [1, 2]]), RangeError);
  assert.throws(() => suite.batch.rows(suite.bellshape.shapiroWilk, [[1, 2, "3"]]), TypeError);
  const bellshape = await load(readFileSync(modulePath("bellshape")), "bellshape");
  assert.equal(bellshape.batch, undefined);
});
