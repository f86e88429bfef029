// The suite's exports as JavaScript functions, over its WebAssembly modules.
//
//   import { load } from "statlibs";
//   const suite = await load();                  // all six libraries
//   suite.bellshape.shapiroWilk([148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]);
//   // { statistic: 0.7888..., probability: 0.0091..., pvalue: 0.0091... }
//
// Each function takes plain or typed arrays (a matrix as an array of rows),
// checks their sizes before the call (TypeError for what is not a number or
// not a whole number, RangeError for a size or value the export cannot take),
// copies them into the module's memory, calls the export and returns its
// named results (one number when there is only one). A non-zero status is
// thrown as a StatlibsError subclass carrying the partial results where they
// are meaningful. Scratch memory is released before the function returns.
import { EXPORTS } from "./exports.js";
import { ARRAY_CHECKS, COUNT_CHECKS, FINISH } from "./checks.js";
import { ALTERNATIVES, TAILS, derive } from "./tails.js";
import { makeBatch } from "./batch.js";

export const LIBRARIES = ["entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap"];
const INT_MAX = 2147483647;
const INT_MIN = -2147483648;

export class StatlibsError extends Error {
  constructor(message, status, exportName, partial) {
    super(message);
    this.name = new.target.name;
    this.status = status;
    this.export = exportName;
    this.partial = partial ?? null;
  }
}
export class NoMemoryError extends StatlibsError {}
export class SingularMatrixError extends StatlibsError {}
export class ConvergenceError extends StatlibsError {}
export class FitWorseError extends StatlibsError {}

const STATUS_ERRORS = {
  [-1]: [NoMemoryError, "a scratch allocation failed"],
  [-2]: [SingularMatrixError, "a matrix is singular or not positive definite"],
  [-3]: [ConvergenceError, "the iteration limit was reached without convergence"],
  [-4]: [FitWorseError, "the fit criterion got worse between iterations"],
};

// ------------------------------------------------------------------ loading

const isNode = typeof process !== "undefined" && process.versions != null && process.versions.node != null;

async function moduleBytes(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source instanceof URL ? source : new URL(source, isNode ? `file://${process.cwd()}/` : globalThis.location?.href);
  if (isNode && url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot fetch ${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

async function instantiate(source) {
  const module = source instanceof WebAssembly.Module ? source : await WebAssembly.compile(await moduleBytes(source));
  // The modules import one notice of memory growth; every call reads the
  // memory's current buffer, so there is nothing to do on it.
  const imports = { env: { emscripten_notify_memory_growth() {} } };
  for (const need of WebAssembly.Module.imports(module)) {
    if (!(need.module in imports) || !(need.name in imports[need.module])) {
      throw new Error(`the module imports ${need.module}.${need.name}, which this loader does not provide`);
    }
  }
  const instance = await WebAssembly.instantiate(module, imports);
  if (instance.exports._initialize) instance.exports._initialize();
  return instance.exports;
}

// Loads a module: by default the one with all six libraries, beside this
// package (wasm/statlibs.wasm), giving {entropia, fitmodels, ...}; with a
// library name, that library's own module (wasm/<library>.wasm), giving its
// functions alone.
export async function load(source, library) {
  if (library !== undefined && !LIBRARIES.includes(library)) {
    throw new RangeError(`unknown library ${library}; the libraries are ${LIBRARIES.join(", ")}`);
  }
  const file = library ?? "statlibs";
  const wasm = await instantiate(source ?? new URL(`../wasm/${file}.wasm`, import.meta.url));
  const suite = {};
  const entries = new Map();
  for (const lib of library ? [library] : LIBRARIES) {
    const functions = {};
    for (const e of EXPORTS) {
      if (e.library !== lib) continue;
      if (typeof wasm[e.c] !== "function") throw new Error(`the module does not export ${e.c}`);
      functions[e.js] = bind(wasm, e);
      entries.set(functions[e.js], e);
    }
    suite[lib] = Object.freeze(functions);
  }
  // The module with all six libraries also holds the batch loops and
  // exports its function table.
  if (!library && wasm.__indirect_function_table && typeof wasm.BatchOneSampleRows === "function") {
    suite.batch = makeBatch(wasm, entries, NoMemoryError);
  }
  return Object.freeze(library ? suite[library] : suite);
}

// ---------------------------------------------------------------- arguments

const isSequence = (v) => Array.isArray(v) || (ArrayBuffer.isView(v) && !(v instanceof DataView));
const isOptions = (v) => v !== null && typeof v === "object" && !isSequence(v) && !(v instanceof ArrayBuffer);

function numbers(value, where, name) {
  if (!isSequence(value)) throw new TypeError(`${where}: ${name} must be an array of numbers`);
  for (let i = 0; i < value.length; ++i) {
    if (typeof value[i] !== "number") throw new TypeError(`${where}: ${name}[${i}] is not a number`);
  }
  return value;
}

// The shape and the flat elements (in the layout `order`) of an array
// argument of the given rank: a sequence, an array of rows, an array of
// matrices.
function flatten(value, rank, order, where, name) {
  if (rank === 1) {
    const v = numbers(value, where, name);
    return { shape: [v.length], flat: v };
  }
  if (!isSequence(value)) throw new TypeError(`${where}: ${name} must be an array of ${rank === 2 ? "rows" : "matrices"}`);
  if (rank === 3) {
    const parts = Array.from(value, (m, k) => flatten(m, 2, order, where, `${name}[${k}]`));
    const rows = parts.length ? parts[0].shape[0] : 0;
    const cols = parts.length ? parts[0].shape[1] : 0;
    parts.forEach((p, k) => {
      if (p.shape[0] !== rows || p.shape[1] !== cols) {
        throw new RangeError(`${where}: ${name}[${k}] is ${p.shape.join(" x ")}, ${name}[0] ${rows} x ${cols}`);
      }
    });
    // Only row-major three-way arrays occur: matrix after matrix.
    const flat = new Float64Array(parts.length * rows * cols);
    parts.forEach((p, k) => flat.set(p.flat, k * rows * cols));
    return { shape: [parts.length, rows, cols], flat };
  }
  const rows = value.length;
  const cols = rows ? numbers(value[0], where, `${name}[0]`).length : 0;
  const flat = new Float64Array(rows * cols);
  for (let i = 0; i < rows; ++i) {
    const row = numbers(value[i], where, `${name}[${i}]`);
    if (row.length !== cols) {
      throw new RangeError(`${where}: ${name}[${i}] has ${row.length} elements, ${name}[0] ${cols}: rows must be of equal length`);
    }
    for (let j = 0; j < cols; ++j) flat[order === "F" ? i + j * rows : i * cols + j] = row[j];
  }
  return { shape: [rows, cols], flat };
}

function dimension(d, counts) {
  if (typeof d === "number") return d;
  if (typeof d === "string") return counts[d];
  return counts[d.count] + d.plus;
}
const dimensionName = (d) => (typeof d === "object" ? `${d.count} + ${d.plus}` : String(d));

function integer(value, where, name, min, max) {
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new TypeError(`${where}: ${name} must be an integer, not ${String(value)}`);
  }
  if (value < (min ?? INT_MIN) || value > (max ?? INT_MAX)) {
    throw new RangeError(`${where}: ${name} = ${value} is outside [${min ?? INT_MIN}, ${max ?? INT_MAX}]`);
  }
  return value;
}

// ------------------------------------------------------------------ results

function shapeOutput(flat, shape, order) {
  if (shape.length === 1) return flat;
  if (shape.length === 2) {
    const [rows, cols] = shape;
    return Array.from({ length: rows }, (_, i) => {
      const row = new Float64Array(cols);
      for (let j = 0; j < cols; ++j) row[j] = flat[order === "F" ? i + j * rows : i * cols + j];
      return row;
    });
  }
  const [g, rows, cols] = shape;
  return Array.from({ length: g }, (_, k) =>
    shapeOutput(flat.subarray(k * rows * cols, (k + 1) * rows * cols), [rows, cols], "C"));
}

// ------------------------------------------------------------------ binding

function bind(wasm, e) {
  const inputs = e.args.filter((a) => a.js !== undefined && !["outreal", "outint", "outarray"].includes(a.kind));
  const tail = TAILS[e.c];
  const where = e.js;

  function call(...given) {
    // A plain object after the arguments holds options: any input by name,
    // and `alternative` for the tests that take one.
    let options = {};
    if (given.length > 0 && isOptions(given[given.length - 1])) {
      options = given[given.length - 1];
      given = given.slice(0, -1);
    }
    if (given.length > inputs.length) {
      throw new TypeError(`${where}: takes at most ${inputs.length} arguments and an options object, got ${given.length}`);
    }
    const known = new Set(inputs.map((a) => a.js).concat(tail && tail.alternatives ? ["alternative"] : []));
    for (const key of Object.keys(options)) {
      if (!known.has(key)) throw new TypeError(`${where}: unknown option ${key}; it takes ${[...known].join(", ")}`);
    }
    const bound = {};
    inputs.forEach((a, i) => {
      if (i < given.length && given[i] !== undefined) bound[a.js] = given[i];
      else if (options[a.js] !== undefined) bound[a.js] = options[a.js];
      else if ("default" in a) bound[a.js] = a.default;
      else throw new TypeError(`${where}: missing argument ${a.js}`);
    });
    let alternative = "two-sided";
    if (tail && tail.alternatives && options.alternative !== undefined) {
      alternative = options.alternative;
      if (!ALTERNATIVES.includes(alternative)) {
        throw new RangeError(`${where}: alternative must be one of ${ALTERNATIVES.join(", ")}, not ${String(alternative)}`);
      }
    }

    // Sizes from the arrays, checked against each other and their limits.
    const counts = {};
    const flats = {};
    for (const a of e.args) {
      if (a.kind === "array" || a.kind === "inout" || a.kind === "intarray") {
        const { shape, flat } = flatten(bound[a.js], a.shape.length, a.order, where, a.js);
        a.shape.forEach((d, k) => {
          const size = shape[k];
          if (typeof d === "string" && !(d in counts)) {
            counts[d] = size;
            return;
          }
          const need = dimension(d, counts);
          if (size !== need) {
            const square = a.shape.filter((x) => x === d).length > 1;
            throw new RangeError(square
              ? `${where}: ${a.js} must be square, not ${shape.join(" x ")}`
              : `${where}: ${a.js} has size ${shape.join(" x ")}, which disagrees with ${dimensionName(d)} = ${need}`);
          }
        });
        if (flat.length > INT_MAX) throw new RangeError(`${where}: ${a.js} has ${flat.length} elements; at most ${INT_MAX} fit a 32-bit count`);
        if (a.kind === "intarray") {
          for (let i = 0; i < flat.length; ++i) integer(flat[i], where, `${a.js}[${i}]`);
        }
        flats[a.c] = flat;
      } else if (a.kind === "int" || a.kind === "inoutint") {
        counts[a.c] = integer(bound[a.js], where, a.js, a.min, a.max);
      } else if (a.kind === "real") {
        if (typeof bound[a.js] !== "number") throw new TypeError(`${where}: ${a.js} must be a number, not ${String(bound[a.js])}`);
        counts[a.c] = bound[a.js];
      }
    }
    for (const a of e.args) {
      if (a.kind !== "count") continue;
      const v = counts[a.c];
      if (v < (a.min ?? 1) || v > (a.max ?? INT_MAX)) {
        const limits = a.max !== undefined ? `${a.min ?? 1} <= ${a.c} <= ${a.max}` : `${a.c} >= ${a.min ?? 1}`;
        throw new RangeError(`${where}: ${a.c} = ${v}, but the export needs ${limits}`);
      }
    }
    const countProblem = COUNT_CHECKS[e.c]?.(counts);
    if (countProblem) throw new RangeError(`${where}: ${countProblem}`);
    const byName = {};
    for (const a of e.args) if (a.c in flats) byName[a.js] = flats[a.c];
    const arrayProblem = ARRAY_CHECKS[e.c]?.(byName, counts);
    if (arrayProblem) throw new RangeError(`${where}: ${arrayProblem}`);

    // Places in the module's memory: inputs copied in, outputs NaN (an
    // output left unwritten reads as NaN), out-ints 0.
    const blocks = [];
    const plan = [];
    const alloc = (bytes) => {
      const at = wasm.malloc(Math.max(bytes, 8));
      if (at === 0) throw new NoMemoryError(`${where}: the module's memory cannot hold the arguments (${bytes} bytes)`, -1, e.c);
      blocks.push(at);
      return at;
    };
    try {
      for (const a of e.args) {
        if (a.c in flats) {
          const flat = flats[a.c];
          const ints = a.kind === "intarray";
          const at = alloc(flat.length * (ints ? 4 : 8));
          new (ints ? Int32Array : Float64Array)(wasm.memory.buffer, at, flat.length).set(flat);
          plan.push({ a, at, n: flat.length });
        } else if (a.kind === "outarray") {
          const shape = a.shape.map((d) => dimension(d, counts));
          const n = shape.reduce((x, y) => x * y, 1);
          if (n > INT_MAX) throw new RangeError(`${where}: output ${a.js} would need ${n} elements; at most ${INT_MAX} fit a 32-bit count`);
          const at = alloc(n * 8);
          new Float64Array(wasm.memory.buffer, at, n).fill(NaN);
          plan.push({ a, at, n, shape });
        } else if (a.kind === "outreal") {
          const at = alloc(8);
          new Float64Array(wasm.memory.buffer, at, 1)[0] = NaN;
          plan.push({ a, at });
        } else if (a.kind === "outint" || a.kind === "inoutint") {
          const at = alloc(4);
          new Int32Array(wasm.memory.buffer, at, 1)[0] = a.kind === "inoutint" ? counts[a.c] : 0;
          plan.push({ a, at });
        } else {
          plan.push({ a, value: counts[a.c] });
        }
      }
      const ret = wasm[e.c](...plan.map((p) => (p.at !== undefined ? p.at : p.value)));

      // Results, read from the memory as it is after the call (it may have grown).
      const values = {};
      if (e.kind === "double") values[e.result] = ret;
      for (const p of plan) {
        const a = p.a;
        const buffer = wasm.memory.buffer;
        if (a.kind === "outarray") {
          values[a.js] = shapeOutput(new Float64Array(buffer.slice(p.at, p.at + p.n * 8)), p.shape, a.order);
        } else if (a.kind === "inout") {
          const shape = a.shape.map((d) => dimension(d, counts));
          values[a.js] = shapeOutput(new Float64Array(buffer.slice(p.at, p.at + p.n * 8)), shape, a.order);
        } else if (a.kind === "outreal") {
          values[a.js] = new Float64Array(buffer, p.at, 1)[0];
        } else if (a.kind === "outint" || a.kind === "inoutint") {
          values[a.out ?? a.js] = new Int32Array(buffer, p.at, 1)[0];
        }
      }
      const status = e.kind === "status" ? ret : 0;
      const finish = FINISH[e.c]?.(values, status);
      if (finish) {
        const [cls] = STATUS_ERRORS[finish.status];
        throw new cls(`${e.c} ${finish.message}`, finish.status, e.c, null);
      }
      let result;
      if (e.fields.length > 1 || tail) {
        result = {};
        for (const f of e.fields) result[f] = values[f];
        if (tail) Object.assign(result, derive(tail, values, counts, byName, alternative));
      } else if (e.fields.length === 1) {
        result = values[e.fields[0]];
      }
      if (status !== 0) {
        const [cls, meaning] = STATUS_ERRORS[status] ?? [StatlibsError, "unknown status"];
        throw new cls(`${e.c} returned status ${status}: ${meaning}`, status, e.c,
          e.partial.includes(status) ? result : null);
      }
      return result;
    } finally {
      for (const at of blocks) wasm.free(at);
    }
  }
  Object.defineProperty(call, "name", { value: e.js });
  Object.defineProperty(call, "cName", { value: e.c });
  return call;
}
