// Where the tests find the modules: STATLIBS_WASM_DIR (the build's wasm/
// folder), else the package's own wasm/ folder.
import { fileURLToPath } from "node:url";
import path from "node:path";

export const ROOT = fileURLToPath(new URL("../..", import.meta.url));
export const WASM_DIR = process.env.STATLIBS_WASM_DIR ?? fileURLToPath(new URL("../wasm", import.meta.url));
export const modulePath = (name) => path.join(WASM_DIR, `${name}.wasm`);
export const LIBRARIES = ["entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap"];

export function close(actual, expected, tolerance, what) {
  if (!(Math.abs(actual - expected) <= tolerance)) {
    throw new Error(`${what}: ${actual} is not within ${tolerance} of ${expected}`);
  }
}
