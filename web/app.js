// The page's logic: reads the data typed, pasted or loaded, runs the chosen
// test through the statlibs package (WebAssembly, in this page) and shows the
// statistic, the p-value and a plot.
import { load } from "./statlibs/src/index.js";

const $ = (id) => document.getElementById(id);

// Tests offered: the kind of input, the statistic's name and the call.
const TESTS = [
  { id: "shapiro-wilk", label: "Shapiro-Wilk W (n = 3 ... 50)", input: "sample", name: "W", run: (s, x) => s.bellshape.shapiroWilk(x) },
  { id: "shapiro-francia", label: "Shapiro-Francia W'", input: "sample", name: "W'", run: (s, x) => s.bellshape.shapiroFrancia(x) },
  { id: "anderson-darling", label: "Anderson-Darling A\u00b2", input: "sample", name: "A\u00b2", run: (s, x) => s.bellshape.andersonDarling(x) },
  { id: "cramer-von-mises", label: "Cram\u00e9r-von Mises W\u00b2", input: "sample", name: "W\u00b2", run: (s, x) => s.bellshape.cramerVonMises(x) },
  { id: "kolmogorov", label: "Kolmogorov D (fitted normal law)", input: "sample", name: "D", run: (s, x) => s.bellshape.kolmogorov(x) },
  { id: "dagostino", label: "D'Agostino D", input: "sample", name: "D", run: (s, x) => s.bellshape.dAgostino(x) },
  { id: "jarque-bera", label: "Jarque-Bera JB", input: "sample", name: "JB", run: (s, x) => s.bellshape.jarqueBera(x) },
  { id: "skewness", label: "Skewness G1", input: "sample", name: "G1", run: (s, x) => s.bellshape.skewness(x) },
  { id: "kurtosis", label: "Excess kurtosis G2", input: "sample", name: "G2", run: (s, x) => s.bellshape.kurtosis(x) },
  { id: "survival", label: "Product-limit survival curve (time,status)", input: "censored", run: (s, t, d) => s.lifefit.survive(t, d) },
  { id: "chi-square", label: "Chi-square test of independence (table)", input: "table", name: "X\u00b2", run: (s, t) => s.tallygrid.chiSquare(t) },
  { id: "likelihood-ratio", label: "Likelihood-ratio G\u00b2 test of independence (table)", input: "table", name: "G\u00b2", run: (s, t) => s.tallygrid.likelihoodRatio(t) },
  { id: "freeman-halton", label: "Freeman-Halton exact test, Monte Carlo (table)", input: "table", name: "statistic", run: (s, t) => ({ statistic: NaN, pvalue: s.tallygrid.freemanHaltonMC(t, 10000).pvalue }) },
];

const SHAPES = {
  sample: "One number per line (commas, spaces or semicolons also separate numbers).",
  censored: "One subject per line: time,status (1 event, 0 censored); a header line is skipped.",
  table: "One row of counts per line, cells separated by commas; a header line is skipped.",
};

// ---------------------------------------------------------------- parsing

class InputError extends Error {}

function cells(line) {
  return line.split(/[,;\t ]+/).map((c) => c.trim()).filter((c) => c !== "");
}

function number(text, lineNo) {
  const v = Number(text);
  if (text === "" || !Number.isFinite(v)) throw new InputError(`line ${lineNo}: "${text}" is not a number`);
  return v;
}

// Lines with their numbers, blank lines and comments (#) left out; a first
// line that holds no number at all is taken for a header.
function rows(text) {
  const out = [];
  text.split(/\r?\n/).forEach((raw, i) => {
    const line = raw.replace(/#.*/, "").trim();
    if (line) out.push({ line, no: i + 1 });
  });
  if (out.length && cells(out[0].line).every((c) => !Number.isFinite(Number(c)))) out.shift();
  return out;
}

function parseSample(text) {
  const values = [];
  for (const { line, no } of rows(text)) for (const c of cells(line)) values.push(number(c, no));
  if (values.length === 0) throw new InputError("no numbers: paste a sample, one number per line");
  return values;
}

function parseCensored(text) {
  const times = [], status = [];
  for (const { line, no } of rows(text)) {
    const c = cells(line);
    if (c.length !== 2) throw new InputError(`line ${no}: expected time,status, found ${c.length} field${c.length === 1 ? "" : "s"}`);
    const s = number(c[1], no);
    if (s !== 0 && s !== 1) throw new InputError(`line ${no}: status must be 1 (event) or 0 (censored), not ${c[1]}`);
    times.push(number(c[0], no));
    status.push(s);
  }
  if (times.length === 0) throw new InputError("no subjects: paste time,status lines");
  // The product-limit estimate takes times in ascending order.
  const order = times.map((_, i) => i).sort((a, b) => times[a] - times[b] || a - b);
  return [order.map((i) => times[i]), order.map((i) => status[i])];
}

function parseTable(text) {
  const table = rows(text).map(({ line, no }) => cells(line).map((c) => {
    const v = number(c, no);
    if (v < 0) throw new InputError(`line ${no}: a count cannot be negative (${c})`);
    return v;
  }));
  if (table.length < 2) throw new InputError("a table needs at least two rows");
  table.forEach((r, i) => {
    if (r.length !== table[0].length) throw new InputError(`row ${i + 1} has ${r.length} cells, row 1 has ${table[0].length}`);
  });
  if (table[0].length < 2) throw new InputError("a table needs at least two columns");
  return table;
}

// ---------------------------------------------------------------- plots

// Inverse of the normal distribution function (Acklam's rational
// approximation, relative error below 1.2e-9: ample for a plot).
function normalQuantile(p) {
  const a = [-39.69683028665376, 220.9460984245205, -275.9285104469687, 138.357751867269, -30.66479806614716, 2.506628277459239];
  const b = [-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972, -13.28068155288572];
  const c = [-0.007784894002430293, -0.3223964580411365, -2.400758277161838, -2.549732539343734, 4.374664141464968, 2.938163982698783];
  const d = [0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416];
  const low = 0.02425;
  if (p < low) {
    const q = Math.sqrt(-2 * Math.log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  if (p > 1 - low) return -normalQuantile(1 - p);
  const q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

const SVG = "http://www.w3.org/2000/svg";
function svgElement(name, attributes, text) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function frame(title, xLabel, yLabel, xs, ys) {
  const W = 460, H = 340, L = 56, R = 14, T = 28, B = 44;
  const [x0, x1] = pad(Math.min(...xs), Math.max(...xs));
  const [y0, y1] = pad(Math.min(...ys), Math.max(...ys));
  const sx = (x) => L + ((x - x0) / (x1 - x0)) * (W - L - R);
  const sy = (y) => H - B - ((y - y0) / (y1 - y0)) * (H - T - B);
  const svg = svgElement("svg", { width: W, height: H, viewBox: `0 0 ${W} ${H}`, role: "img", "aria-label": title });
  svg.append(svgElement("text", { x: W / 2, y: 18, "text-anchor": "middle", "font-size": 14 }, title));
  svg.append(svgElement("rect", { x: L, y: T, width: W - L - R, height: H - T - B, fill: "none", stroke: "#999" }));
  const clip = svgElement("clipPath", { id: "plot-area" });
  clip.append(svgElement("rect", { x: L, y: T, width: W - L - R, height: H - T - B }));
  svg.append(clip);
  for (const [v, s, axis] of [...ticks(x0, x1).map((v) => [v, sx(v), "x"]), ...ticks(y0, y1).map((v) => [v, sy(v), "y"])]) {
    const label = String(Number(v.toPrecision(6)));
    if (axis === "x") svg.append(svgElement("text", { x: s, y: H - B + 16, "text-anchor": "middle", "font-size": 11 }, label));
    else svg.append(svgElement("text", { x: L - 6, y: s + 4, "text-anchor": "end", "font-size": 11 }, label));
  }
  svg.append(svgElement("text", { x: (L + W - R) / 2, y: H - 8, "text-anchor": "middle", "font-size": 12 }, xLabel));
  svg.append(svgElement("text", { x: 14, y: (T + H - B) / 2, "text-anchor": "middle", "font-size": 12, transform: `rotate(-90 14 ${(T + H - B) / 2})` }, yLabel));
  return { svg, sx, sy, x0, x1 };
}

function pad(lo, hi) {
  if (!(hi > lo)) return [lo - 1, hi + 1];
  const m = (hi - lo) * 0.05;
  return [lo - m, hi + m];
}

function ticks(lo, hi) {
  const step = 10 ** Math.floor(Math.log10((hi - lo) / 4));
  const unit = [1, 2, 5, 10].map((k) => k * step).find((s) => (hi - lo) / s <= 6);
  const out = [];
  for (let v = Math.ceil(lo / unit) * unit; v <= hi; v += unit) out.push(v);
  return out;
}

// Normal Q-Q plot: ordered values against Blom's scores
// Phi^-1((i - 3/8)/(n + 1/4)), with the line of the sample mean and sd.
function qqPlot(x) {
  const n = x.length;
  const sorted = [...x].sort((a, b) => a - b);
  const scores = sorted.map((_, i) => normalQuantile((i + 1 - 0.375) / (n + 0.25)));
  const mean = sorted.reduce((s, v) => s + v, 0) / n;
  const sd = Math.sqrt(sorted.reduce((s, v) => s + (v - mean) ** 2, 0) / Math.max(1, n - 1));
  const { svg, sx, sy, x0, x1 } = frame("Normal Q-Q plot", "normal score", "ordered value", scores, sorted);
  svg.append(svgElement("line", { x1: sx(x0), y1: sy(mean + sd * x0), x2: sx(x1), y2: sy(mean + sd * x1), stroke: "#c33", "stroke-width": 1.5, "clip-path": "url(#plot-area)" }));
  scores.forEach((q, i) => svg.append(svgElement("circle", { cx: sx(q), cy: sy(sorted[i]), r: 3.5, fill: "#2a5db0" })));
  return svg;
}

// Product-limit curve: a step function from S = 1 at time 0, with its
// confidence limits dashed and censored times marked.
function survivalPlot(times, status, r) {
  const xs = [0, ...r.eventTimes, ...times];
  const { svg, sx, sy } = frame("Product-limit survival estimate", "time", "survival", xs, [0, 1]);
  const steps = (values) => {
    let d = `M ${sx(0)} ${sy(1)}`, last = 1;
    r.eventTimes.forEach((t, j) => {
      const v = Number.isNaN(values[j]) ? last : values[j];
      d += ` H ${sx(t)} V ${sy(v)}`;
      last = v;
    });
    return d + ` H ${sx(Math.max(...times))}`;
  };
  svg.append(svgElement("path", { d: steps(r.lower), fill: "none", stroke: "#999", "stroke-dasharray": "4 3" }));
  svg.append(svgElement("path", { d: steps(r.upper), fill: "none", stroke: "#999", "stroke-dasharray": "4 3" }));
  svg.append(svgElement("path", { d: steps(r.survival), fill: "none", stroke: "#2a5db0", "stroke-width": 2 }));
  times.forEach((t, i) => {
    if (status[i] !== 0) return;
    const j = [...r.eventTimes].findIndex((e) => e >= t);
    const s = j >= 0 && r.eventTimes[j] === t ? r.survival[j] : j > 0 ? r.survival[j - 1] : j === 0 ? 1 : r.survival[r.m - 1];
    svg.append(svgElement("line", { x1: sx(t), x2: sx(t), y1: sy(s) - 5, y2: sy(s) + 5, stroke: "#2a5db0" }));
  });
  return svg;
}

// ---------------------------------------------------------------- the page

const fmt = (v, digits = 4) => (Number.isNaN(v) ? "not defined" : Number(v.toPrecision(digits)).toString());

function show(message, kind) {
  const m = $("message");
  m.textContent = message;
  m.className = message ? kind : "";
}

let suite = null;

function compute() {
  const test = TESTS.find((t) => t.id === $("test").value);
  $("results").hidden = true;
  $("plot").replaceChildren();
  if (!suite) return show("The WebAssembly module is still loading.", "note");
  try {
    const text = $("data").value;
    if (test.input === "sample") {
      const x = parseSample(text);
      const r = test.run(suite, x);
      results(test.name, r.statistic, r.pvalue, x.length);
      $("plot").append(qqPlot(x));
      show("", "");
    } else if (test.input === "censored") {
      const [t, d] = parseCensored(text);
      const r = test.run(suite, t, d);
      $("plot").append(survivalPlot(t, d, r));
      const median = [...r.survival].findIndex((s) => s <= 0.5);
      show(`${t.length} subjects, ${d.filter((s) => s === 1).length} events; median survival time ${median >= 0 ? fmt(r.eventTimes[median]) : "not reached"}.`, "note");
    } else {
      const table = parseTable(text);
      const r = test.run(suite, table);
      results(test.name, r.statistic, r.pvalue, table.flat().reduce((s, v) => s + v, 0));
      show(r.df !== undefined ? `chi-square on ${r.df} degrees of freedom` : "10000 random tables with the table's margins", "note");
    }
  } catch (e) {
    if (e instanceof InputError || e instanceof RangeError || e instanceof TypeError) {
      show(e.message.replace(/^\w+: /, ""), "error");
    } else {
      show(`The test failed: ${e.message}`, "error");
    }
  }
}

function results(name, statistic, p, n) {
  $("statistic-name").textContent = name;
  $("statistic").textContent = Number.isNaN(statistic) ? "\u2013" : fmt(statistic, 4);
  $("pvalue").textContent = fmt(p, 3);
  $("count").textContent = String(n);
  $("results").hidden = false;
}

for (const t of TESTS) $("test").append(new Option(t.label, t.id));
const describe = () => { $("shape").textContent = SHAPES[TESTS.find((t) => t.id === $("test").value).input]; };
$("test").addEventListener("change", describe);
describe();
$("run").addEventListener("click", compute);
$("file").addEventListener("change", async () => {
  const f = $("file").files[0];
  if (f) $("data").value = await f.text();
});
show("Loading the WebAssembly module\u2026", "note");
load(new URL("./statlibs/wasm/statlibs.wasm", import.meta.url)).then(
  (s) => { suite = s; show("", ""); document.body.dataset.ready = "1"; },
  (e) => show(`The WebAssembly module could not be loaded: ${e.message}`, "error"));
