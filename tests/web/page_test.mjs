// Drives the web page in headless Chromium: serves the assembled page (web/
// with the package beside it) on the loopback address, types Shapiro and
// Wilk's eleven weights and checks the values shown (W = 0.79, P = 0.009,
// their 1965 example), a message for a bad line, the product-limit curve of
// a censored sample and a table's chi-square test; keeps a screenshot.
//
//   node tests/web/page_test.mjs <page-dir> <screenshot.png>
// playwright-core is found under STATLIBS_NPM_TOOLS (a folder with
// node_modules), Chromium on the PATH (or STATLIBS_CHROMIUM).
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, mkdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const [root, screenshot] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(process.env.STATLIBS_NPM_TOOLS ?? "."), "node_modules", "x.js"));
const { chromium } = require("playwright-core");
const executablePath = process.env.STATLIBS_CHROMIUM ?? execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css" };
const server = createServer((request, response) => {
  const file = path.join(root, decodeURIComponent(new URL(request.url, "http://x").pathname));
  try {
    const target = statSync(file).isDirectory() ? path.join(file, "index.html") : file;
    if (!path.resolve(target).startsWith(path.resolve(root))) throw new Error("outside");
    response.writeHead(200, { "content-type": TYPES[path.extname(target)] ?? "application/octet-stream" });
    response.end(readFileSync(target));
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(path.join(os.tmpdir(), "statlibs-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath,
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
  viewport: { width: 1100, height: 720 },
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForSelector("body[data-ready]", { timeout: 20000 });

  // A bad line is named, and nothing is shown as a result.
  await page.selectOption("#test", "shapiro-wilk");
  await page.fill("#data", "148\n15x4\n158\n");
  await page.click("#run");
  assert.match(await page.textContent("#message"), /line 2: "15x4" is not a number/);
  assert.equal(await page.isHidden("#results"), true);

  // A censored sample gives the product-limit curve.
  await page.selectOption("#test", "survival");
  await page.fill("#data", "time,status\n6,1\n6,1\n6,0\n7,1\n10,1\n13,0\n16,1\n");
  await page.click("#run");
  assert.equal(await page.locator("#plot svg path").count(), 3);

  // A table: scipy.stats.chi2_contingency(table, correction=False) gives
  // X^2 = 14.899 on 4 degrees of freedom, p = 0.004915.
  await page.selectOption("#test", "chi-square");
  await page.fill("#data", "a,b,c\n12,5,3\n7,9,4\n2,6,11\n");
  await page.click("#run");
  assert.equal(await page.textContent("#statistic"), "14.9");
  assert.equal(await page.textContent("#pvalue"), "0.00491");
  assert.match(await page.textContent("#message"), /on 4 degrees of freedom/);

  // Shapiro and Wilk's weights, typed one per line.
  await page.selectOption("#test", "shapiro-wilk");
  await page.fill("#data", "");
  await page.type("#data", "148\n154\n158\n160\n161\n162\n166\n170\n182\n195\n236");
  await page.click("#run");
  const w = Number(await page.textContent("#statistic"));
  const p = Number(await page.textContent("#pvalue"));
  assert.equal(w.toFixed(2), "0.79", `W shown as ${w}`);
  assert.equal(p.toFixed(3), "0.009", `P shown as ${p}`);
  assert.equal(await page.locator("#plot svg circle").count(), 11);
  assert.deepEqual(errors, []);
  mkdirSync(path.dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`web page: W = ${w}, P = ${p} shown; screenshot ${screenshot}`);
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
