// One one-sample test over many samples, in one call into the module: the
// loops of the statlibs_support library (BatchOneSampleRows and
// BatchOneSampleSlices) call the test's export through the module's function
// table, so each statistic and probability is the one the single call gives,
// bit for bit, without the single call's per-sample copies in and out of the
// module's memory.
//
//   const suite = await load();
//   const r = suite.batch.rows(suite.bellshape.shapiroWilk, samples);
//   // { statistic: Float64Array, probability: Float64Array, pvalue: Float64Array,
//   //   flags: Int32Array, errors: (Error | null)[] }
//
// A sample the native loop does not test (a size outside the export's range,
// a NaN in the data) is passed to the single call instead: its fields are what
// that call returns, or NaN with `errors[i]` the error it throws. The p-value
// is formed from each probability as the single call forms it.
import { ARRAY_CHECKS, COUNT_CHECKS, FINISH } from "./checks.js";
import { ALTERNATIVES, TAILS, derive } from "./tails.js";

const INT_MAX = 2147483647;
// Flags of the native loop: the export was called for the sample.
const TESTED = 0;
const NAN_PROPAGATE = 0;

// The exports of the one-sample frame: statistic = test(data, n, &probability),
// with no checks beyond the size range.
export function oneSample(e) {
  const [data, n, p] = e.args;
  return e.kind === "double" && e.args.length === 3 && data.kind === "array" && data.shape.length === 1 &&
    data.shape[0] === "n" && n.kind === "count" && n.c === "n" && p.kind === "outreal" &&
    p.c === "probability" && !ARRAY_CHECKS[e.c] && !COUNT_CHECKS[e.c] && !FINISH[e.c];
}

const isSequence = (v) => Array.isArray(v) || (ArrayBuffer.isView(v) && !(v instanceof DataView));

function sample(value, where, i) {
  if (!isSequence(value)) throw new TypeError(`${where}: samples[${i}] must be an array of numbers`);
  for (let j = 0; j < value.length; ++j) {
    if (typeof value[j] !== "number") throw new TypeError(`${where}: samples[${i}][${j}] is not a number`);
  }
  return value;
}

// The batch functions of one instance; `entries` maps each of its bound
// functions to its table entry.
export function makeBatch(wasm, entries, NoMemoryError) {
  const table = wasm.__indirect_function_table;
  const slots = new Map();
  function slot(e) {
    let index = slots.get(e.c);
    if (index === undefined) {
      index = table.grow(1);
      table.set(index, wasm[e.c]);
      slots.set(e.c, index);
    }
    return index;
  }

  function run(where, test, samples, options, equalRows) {
    const e = entries.get(test);
    if (!e || !oneSample(e)) {
      throw new TypeError(`${where}: test must be a one-sample test of this module (statistic and probability from data alone)`);
    }
    const tail = TAILS[e.c];
    const known = tail && tail.alternatives ? ["alternative"] : [];
    options = options ?? {};
    for (const key of Object.keys(options)) {
      if (!known.includes(key)) throw new TypeError(`${where}: unknown option ${key}${known.length ? `; it takes ${known.join(", ")}` : ""}`);
    }
    const alternative = options.alternative ?? "two-sided";
    if (!ALTERNATIVES.includes(alternative)) {
      throw new RangeError(`${where}: alternative must be one of ${ALTERNATIVES.join(", ")}, not ${String(alternative)}`);
    }
    if (!isSequence(samples)) throw new TypeError(`${where}: samples must be an array of samples`);
    const count = samples.length;
    const list = Array.from(samples, (s, i) => sample(s, where, i));
    const n = count ? list[0].length : 0;
    let total = 0;
    list.forEach((s, i) => {
      if (equalRows && s.length !== n) {
        throw new RangeError(`${where}: samples[${i}] has ${s.length} elements, samples[0] ${n}: rows must be of equal length`);
      }
      total += s.length;
    });
    if (total > INT_MAX || count > INT_MAX) throw new RangeError(`${where}: ${total} values in ${count} samples do not fit 32-bit counts`);
    const sizes = e.args[1];
    const minN = sizes.min ?? 1;
    const maxN = sizes.max ?? INT_MAX;

    const blocks = [];
    const alloc = (bytes) => {
      const at = wasm.malloc(Math.max(bytes, 8));
      if (at === 0) throw new NoMemoryError(`${where}: the module's memory cannot hold the batch (${bytes} bytes)`, -1, e.c);
      blocks.push(at);
      return at;
    };
    let statistic, probability, flags;
    try {
      const data = alloc(total * 8);
      const stats = alloc(count * 8);
      const probs = alloc(count * 8);
      const flagsAt = alloc(count * 4);
      let status;
      if (equalRows) {
        const flat = new Float64Array(wasm.memory.buffer, data, total);
        list.forEach((s, i) => flat.set(s, i * n));
        status = wasm.BatchOneSampleRows(slot(e), data, count, n, n, minN, maxN, NAN_PROPAGATE, stats, probs, flagsAt);
      } else {
        const starts = alloc(count * 4);
        const lengths = alloc(count * 4);
        const flat = new Float64Array(wasm.memory.buffer, data, total);
        const startsView = new Int32Array(wasm.memory.buffer, starts, count);
        const lengthsView = new Int32Array(wasm.memory.buffer, lengths, count);
        let offset = 0;
        list.forEach((s, i) => {
          flat.set(s, offset);
          startsView[i] = data + offset * 8;
          lengthsView[i] = s.length;
          offset += s.length;
        });
        status = wasm.BatchOneSampleSlices(slot(e), starts, lengths, count, minN, maxN, NAN_PROPAGATE, stats, probs, flagsAt);
      }
      if (status !== 0) throw new NoMemoryError(`${where}: the batch loop's scratch allocation failed`, status, e.c);
      const buffer = wasm.memory.buffer;
      statistic = new Float64Array(buffer.slice(stats, stats + count * 8));
      probability = new Float64Array(buffer.slice(probs, probs + count * 8));
      flags = new Int32Array(buffer.slice(flagsAt, flagsAt + count * 4));
    } finally {
      for (const at of blocks) wasm.free(at);
    }

    const pvalue = new Float64Array(count);
    const errors = new Array(count).fill(null);
    const call = alternative === "two-sided" || !tail?.alternatives ? (s) => test(s) : (s) => test(s, { alternative });
    for (let i = 0; i < count; ++i) {
      if (flags[i] !== TESTED) {
        // The single call decides: it tests a sample with NaN, and throws
        // the error of a size it cannot take.
        try {
          const r = call(list[i]);
          statistic[i] = r.statistic;
          probability[i] = r.probability;
          pvalue[i] = r.pvalue;
        } catch (error) {
          statistic[i] = probability[i] = pvalue[i] = NaN;
          errors[i] = error;
        }
        continue;
      }
      const values = { statistic: statistic[i], probability: probability[i] };
      pvalue[i] = tail ? derive(tail, values, { n: list[i].length }, { data: list[i] }, alternative).pvalue : NaN;
    }
    return { statistic, probability, pvalue, flags, errors };
  }

  return Object.freeze({
    rows: (test, samples, options) => run("batch.rows", test, samples, options, true),
    slices: (test, samples, options) => run("batch.slices", test, samples, options, false),
  });
}
