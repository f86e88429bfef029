// The modules export exactly the listed names (with malloc, free, the memory
// and the reactor's _initialize) and import nothing the loader lacks; the
// combined module adds the host-support library's list and its function table.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { LIBRARIES, ROOT, modulePath } from "./support.mjs";

const listed = (lib) =>
  readFileSync(path.join(ROOT, lib, "exports.list"), "utf8")
    .split("\n").map((l) => l.replace(/#.*/, "").trim()).filter(Boolean).map((l) => l.split(/\s+/)[0]);
const RUNTIME = ["_initialize", "free", "malloc", "memory"];

test("each module exports exactly its libraries' lists", () => {
  const combined = [...LIBRARIES, "statlibs_support"];
  for (const [name, libs, extra] of [...LIBRARIES.map((l) => [l, [l], []]),
    ["statlibs", combined, ["__indirect_function_table"]]]) {
    const module = new WebAssembly.Module(readFileSync(modulePath(name)));
    const exported = WebAssembly.Module.exports(module).map((e) => e.name).sort();
    assert.deepEqual(exported, [...libs.flatMap(listed), ...RUNTIME, ...extra].sort(), name);
    assert.deepEqual(WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`),
      ["env.emscripten_notify_memory_growth"], name);
  }
});
