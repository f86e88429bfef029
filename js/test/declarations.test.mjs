// The TypeScript declarations against the C headers: one method per listed
// export, documented with the header's prototype, taking an array for each
// array the export reads and a number for each plain int or double it does
// not take from an array's size, and returning a field for each output. With
// STATLIBS_TSC (a TypeScript compiler) set, a program using the package is
// also type-checked, and a misuse must be rejected.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { LIBRARIES, ROOT } from "./support.mjs";

const declarations = readFileSync(path.join(ROOT, "js", "index.d.ts"), "utf8");
const squash = (s) => s.replace(/\s+/g, " ").replace(/\s*\*\s*/g, "* ").trim();

function headerPrototypes(lib) {
  const text = readFileSync(path.join(ROOT, lib, `${lib}.h`), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
  const found = new Map();
  for (const m of text.matchAll(/STATLIBS_API\s+([\s\S]+?)\s+STATLIBS_CALL\s+(\w+)\s*\(([\s\S]*?)\)\s*;/g)) {
    const params = m[3].split(",").map((p) => squash(p)).filter((p) => p && p !== "void");
    found.set(m[2], { result: squash(m[1]), params });
  }
  return found;
}

// Each method: its doc's C prototype, parameters and result type.
function methods() {
  const out = new Map();
  const re = /C export: ([\s\S]*?)\.\n\s*\*\/\n\s*(\w+)\((.*)\): (.*);/g;
  for (const m of declarations.matchAll(re)) {
    const prototype = squash(m[1].replace(/\n\s*\* /g, " "));
    const name = prototype.match(/(\w+)\(/)[1];
    const params = m[3] ? m[3].split(/, (?![^{]*\})/) : [];
    out.set(name, { prototype, js: m[2], params, result: m[4] });
  }
  return out;
}

test("every export has a method with the header's prototype, inputs and outputs", () => {
  const declared = methods();
  let seen = 0;
  for (const lib of LIBRARIES) {
    const listed = readFileSync(path.join(ROOT, lib, "exports.list"), "utf8").split("\n")
      .map((l) => l.replace(/#.*/, "").trim()).filter(Boolean).map((l) => l.split(/\s+/)[0]);
    const headers = headerPrototypes(lib);
    for (const name of listed) {
      const h = headers.get(name);
      const d = declared.get(name);
      assert.ok(h, `${name}: not in ${lib}.h`);
      assert.ok(d, `${name}: no declaration`);
      assert.equal(d.prototype, squash(`${h.result} ${name}(${h.params.join(", ")})`), name);
      const args = d.params.filter((p) => !p.startsWith("options"));
      const arrays = args.filter((p) => /: (Vector|Matrix|Matrix\[\])$/.test(p)).length;
      const reads = h.params.filter((p) => p.startsWith("const ")).length;
      const writes = h.params.filter((p) => !p.startsWith("const ") && p.includes("*"));
      const plain = h.params.filter((p) => !p.includes("*")).length;
      // Arrays read, and in-out arrays; plain numbers, less the sizes.
      assert.ok(arrays >= reads && arrays <= reads + writes.length, `${name}: ${arrays} array parameters`);
      assert.ok(args.length - arrays <= plain + writes.length, `${name}: ${args.length - arrays} number parameters`);
      const fields = d.result.startsWith("{") ? d.result.split(";").length : d.result === "void" ? 0 : 1;
      const tail = (/pvalue: number/.test(d.result) ? 1 : 0) + (/df: number/.test(d.result) ? 1 : 0);
      assert.equal(fields, writes.length + (h.result === "double" ? 1 : 0) + tail, `${name}: result ${d.result}`);
      if (h.result === "void" && writes.length === 0) assert.equal(d.result, "void");
      seen += 1;
    }
  }
  assert.equal(seen, declared.size);
});

test("a program using the package type-checks, a misuse does not", { skip: !process.env.STATLIBS_TSC && "STATLIBS_TSC not set" }, () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "statlibs-ts-"));
  try {
    writeFileSync(path.join(dir, "statlibs.d.ts"), declarations);
    const program = (body) => `import { load, SingularMatrixError } from "./statlibs";\n` +
      `async function main(): Promise<void> {\n  const s = await load();\n${body}\n}\nmain();\n`;
    const good = program(`  const w: number = s.bellshape.shapiroWilk(new Float64Array(11)).pvalue;
  const g = s.bellshape.skewness([1, 2, 3], { alternative: "less" });
  const km: Float64Array = s.lifefit.survive([1, 2], [1, 0], 0.9).survival;
  const b = (await load(undefined, "fitmodels")).linearRegression([1, 2], [[1, 0], [1, 1]]);
  const k: Float64Array = s.proxmap.kruskal([[0, 0], [1, 1]], 1, { maxIterations: 5 }).stress;
  const h: number = s.entropia.entropy([0.5, 0.5]);
  try { s.fitmodels.lda([[1]], [1], [1]); } catch (e) { if (e instanceof SingularMatrixError) console.log(e.partial); }
  const r: Float64Array = s.batch.slices(s.bellshape.andersonDarling, [[1, 2, 3], [4, 5]]).pvalue;
  console.log(w, g.statistic, km, b.coefficients, h, k, r, s.batch.rows(s.bellshape.skewness, [[1, 2, 3]]).errors);`);
    const bad = program(`  const w: string = s.bellshape.shapiroWilk([1, 2, 3]).statistic;`);
    const check = (source) => {
      writeFileSync(path.join(dir, "main.ts"), source);
      execFileSync(process.env.STATLIBS_TSC, ["--noEmit", "--strict", "--target", "es2020", "--module", "es2020",
        "--moduleResolution", "node", "--lib", "es2020,dom", path.join(dir, "main.ts")], { stdio: "pipe" });
    };
    check(good);
    assert.throws(() => check(bad), (e) => /TS2322/.test(String(e.stdout)));
    // A test with parameters beyond the data is not a one-sample test.
    assert.throws(() => check(program(`  s.batch.rows(s.bellshape.kolmogorovSimple, [[1, 2, 3]]);`)),
      (e) => /TS2345/.test(String(e.stdout)));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
