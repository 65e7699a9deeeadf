// The web app in headless Chromium (Debian's, driven by playwright-core; no browser is ever
// downloaded): the page is served with the built module, draws, and known pixels of the
// stage canvas are read back and compared with what was drawn there.
//
//   node browser-test.mjs --module-dir <dir of kovra-web.js> [--chromium <path>] [--out <dir>]
//                         [--native-kovra <native kovra program>]
//
// Exits 77 (skipped) when Chromium or playwright-core (npm ci --prefix apps/web/tests) is
// missing. --out receives a screenshot of each page for looking at. With a native kovra
// program (built from the same sources), the samples are also drawn by `kovra render` on
// Cairo, an independent rasteriser, and compared with the browser's pixels.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test, after, before } from "node:test";

import { execFileSync } from "node:child_process";

import { serveSite } from "./serve.mjs";

const SKIP = 77;

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

const moduleDir = option("module-dir");
const chromiumPath = option("chromium", "/usr/bin/chromium");
const outDir = option("out", path.join(os.tmpdir(), "kovra-browser-test"));
const nativeKovra = option("native-kovra");
const examples = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../../examples");
if (!moduleDir || !fs.existsSync(path.join(moduleDir, "kovra-web.wasm"))) {
  console.error("usage: node browser-test.mjs --module-dir <dir of kovra-web.js> [--chromium <path>] [--out <dir>]");
  process.exit(2);
}
if (!fs.existsSync(chromiumPath) || chromiumPath.endsWith("NOTFOUND")) {
  console.log(`skipped: Chromium not found (${chromiumPath}); install Debian's chromium (scripts/setup.sh)`);
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  console.log("skipped: playwright-core is not installed: npm ci --prefix apps/web/tests");
  process.exit(SKIP);
}

const VIEW = { width: 800, height: 600 };
let site;
let browser;

before(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  site = await serveSite(moduleDir, 0, [["/references/", outDir]]);
  // launch() starts Chromium on a fresh profile folder of its own and removes it afterwards.
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--no-first-run"],
  });
});

after(async () => {
  await browser?.close();
  site?.close();
});

/// Opens the page with the query, waits for it to draw and returns {reply, pixels(points)}.
async function openPage(query, screenshotName, deviceScaleFactor = 1) {
  const page = await browser.newPage({ viewport: VIEW, deviceScaleFactor });
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  await page.goto(`${site.url}/index.html${query}`);
  await page.waitForFunction(() => window.kovraRendered === true, null, { timeout: 20000 });
  const reply = await page.evaluate(() => window.kovraResult);
  await page.screenshot({ path: path.join(outDir, screenshotName) });
  assert.deepEqual(problems, []);
  assert.equal(reply.error, undefined, `the module answered: ${reply.error}`);
  const pixels = (points) =>
    page.evaluate((points) => {
      const ctx = document.getElementById("stage").getContext("2d");
      return points.map(([x, y]) => Array.from(ctx.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3)));
    }, points);
  return { page, reply: reply.value, pixels };
}

/// Compares each [name, x, y, [r, g, b], tolerance] with the canvas.
async function expectPixels(pixels, cases) {
  const got = await pixels(cases.map(([, x, y]) => [x, y]));
  const wrong = [];
  cases.forEach(([name, x, y, want, tolerance = 2], i) => {
    const off = Math.max(...want.map((channel, c) => Math.abs(channel - got[i][c])));
    if (off > tolerance) wrong.push(`${name} at (${x}, ${y}): got ${got[i]}, want ${want} ±${tolerance}`);
  });
  assert.deepEqual(wrong, []);
}

const RED = [255, 0, 0], GREEN = [0, 255, 0], BLUE = [0, 0, 255], WHITE = [255, 255, 255];

test("the test pattern draws each kind of call at its place", async () => {
  const { page, reply, pixels } = await openPage("?draw=test-pattern", "test-pattern.png");
  await expectPixels(pixels, [
    ["rectangle", 40, 30, RED],
    ["transformed rectangle", 120, 30, BLUE],
    ["off-screen surface, scaled", 180, 30, GREEN],
    ["image, top left", 230, 20, RED],
    ["image, top right", 250, 20, GREEN],
    ["image, bottom left", 230, 40, BLUE],
    ["image, bottom right", 250, 40, WHITE],
    ["image edge without smoothing", 239, 20, RED],
    ["gradient, middle", 60, 85, [129, 129, 129], 4],
    ["gradient, start", 11, 85, [3, 3, 3], 4],
    ["pattern cell 0 0", 125, 75, RED],
    ["pattern cell 1 0", 135, 75, GREEN],
    ["pattern cell 0 1", 125, 85, BLUE],
    ["pattern repeated", 145, 95, RED],
    ["circle", 200, 90, [255, 0, 255]],
    ["even-odd ring", 245, 75, [0, 255, 255]],
    ["even-odd hole", 270, 100, WHITE],
    ["inside the clip", 25, 155, [255, 255, 0]],
    ["outside the clip", 50, 155, WHITE],
    ["stroke", 60, 160, [0, 0, 0]],
    ["inside the stroke", 80, 160, WHITE],
    ["shadowed shape", 130, 150, BLUE],
    ["shadow", 145, 165, RED],
    ["half opacity", 180, 150, [128, 128, 128], 2],
    ["written pixels", 301, 201, [128, 128, 128], 0],
  ]);
  // Text: some dark pixels where "Kovra" was filled, none right of its measured width.
  const width = Math.round(reply.textWidth);
  assert.ok(width > 40 && width < 120, `text width ${reply.textWidth}`);
  const dark = await page.evaluate(([width]) => {
    const data = document.getElementById("stage").getContext("2d").getImageData(0, 195, 200, 30).data;
    let inside = 0, beyond = 0;
    for (let i = 0; i < data.length; i += 4) {
      const x = (i / 4) % 200;
      if (data[i] < 100) x < 10 + width + 2 ? inside++ : beyond++;
    }
    return { inside, beyond };
  }, [width]);
  assert.ok(dark.inside > 100, `only ${dark.inside} dark pixels in the text`);
  assert.equal(dark.beyond, 0);
  assert.deepEqual(reply.readBack, [255, 0, 0, 255], "pixels read back through the module");
  assert.deepEqual(reply.transform, [1, 0, 0, 1, 0, 0]);
  assert.equal(reply.canBlur, true);
  await page.close();
});

/// Maps world points of the cases to canvas pixels through the viewport the module answered.
function atWorld(reply, cases, dpr = 1) {
  return cases.map(([name, wx, wy, ...rest]) => [name, (wx - reply.x) * reply.zoom * dpr, (wy - reply.y) * reply.zoom * dpr,
    ...rest]);
}

test("the sample's cover page is drawn fitted into the canvas", async () => {
  const { page, reply, pixels } = await openPage("?sample=examples/sample.json&page=0", "sample-cover.png");
  assert.equal(reply.page, "page-cover");
  assert.ok(reply.items >= 10, `${reply.items} items drawn`);
  await expectPixels(pixels, atWorld(reply, [
    ["hero frame fill", 60, 400, [18, 23, 41]],
    ["logo mark, turned, inside its group", 260, 148, [255, 140, 51]],
    ["badge ellipse", 132, 192, [51, 217, 140]],
    ["glow at 40 % over the hero", 1100, 300, [46, 44, 121], 3],
    ["glow clipped by the hero frame", 1500, 300, WHITE],
    ["card photo", 180, 920, [217, 222, 230]],
    ["card below the photo", 180, 1180, WHITE],
    ["outside every frame", 1000, 1000, WHITE],
  ]));
  // The title is white text at 16 px on the dark hero, small at this zoom: light pixels
  // inside its box.
  const [x0, y0] = [(120 - reply.x) * reply.zoom, (240 - reply.y) * reply.zoom];
  const light = await page.evaluate(([x, y, w, h]) => {
    const data = document.getElementById("stage").getContext("2d").getImageData(x, y, w, h).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) count += data[i] > 150 && data[i + 2] > 150 ? 1 : 0;
    return count;
  }, [Math.round(x0), Math.round(y0), Math.round(640 * reply.zoom), Math.round(160 * reply.zoom)]);
  assert.ok(light > 40, `only ${light} light pixels in the title`);
  await page.close();
});

test("the sample's components page is drawn too", async () => {
  const { page, reply, pixels } = await openPage("?sample=examples/sample.json&page=1", "sample-components.png");
  assert.equal(reply.page, "page-components");
  await expectPixels(pixels, atWorld(reply, [
    ["button fill", 80, 24, [89, 77, 242]],
    ["outside the button's rounded corner", 1.5, 1.5, WHITE],
    ["status dot", 212, 24, [230, 64, 77]],
  ]));
  await page.close();
});

test("at two device pixels per CSS pixel the canvas doubles and the page stays in place", async () => {
  const { page, reply, pixels } = await openPage("?page=0", "sample-cover-dpr2.png", 2);
  const size = await page.evaluate(() => [document.getElementById("stage").width, document.getElementById("stage").height]);
  assert.deepEqual(size, [VIEW.width * 2, VIEW.height * 2]);
  await expectPixels(pixels, atWorld(reply, [
    ["logo mark, turned, inside its group", 260, 148, [255, 140, 51]],
    ["card photo", 180, 920, [217, 222, 230]],
    ["glow clipped by the hero frame", 1500, 300, WHITE],
  ], 2));
  await page.close();
});

test("a file's pictures are decoded by the page and drawn by the module", async () => {
  // A 16 × 16 PNG of four 8 × 8 quadrants stretched over a 160 × 160 rectangle.
  const { page, reply, pixels } = await openPage("?sample=tests/fixtures/picture-quadrants.json", "picture.png");
  await expectPixels(pixels, atWorld(reply, [
    ["red quadrant", 40, 40, RED],
    ["green quadrant", 120, 40, GREEN],
    ["blue quadrant", 40, 120, BLUE],
    ["white quadrant", 120, 120, WHITE],
  ]));
  await page.close();
});

/// The samples in examples/ stored as JSON text (a compressed .kov is left to the file
/// library's tests).
function jsonSamples() {
  return fs.readdirSync(examples).filter((name) => /\.(json|kov)$/.test(name))
    .filter((name) => fs.readFileSync(path.join(examples, name), "utf8").trimStart().startsWith("{"));
}

test("every page of every sample in examples/ draws without an error", async () => {
  const samples = jsonSamples();
  assert.ok(samples.includes("sample.json"));
  for (const name of samples) {
    const pages = JSON.parse(fs.readFileSync(path.join(examples, name), "utf8")).document.pageOrder;
    for (let index = 0; index < pages.length; ++index) {
      const { page, reply } = await openPage(`?sample=examples/${name}&page=${index}`, `${name}-${index}.png`);
      assert.equal(reply.page, pages[index], `${name} page ${index}`);
      await page.close();
    }
  }
});

test("a page index outside the document is the module's error sentence", async () => {
  const page = await browser.newPage({ viewport: VIEW });
  page.on("console", () => {});
  await page.goto(`${site.url}/index.html?page=7`);
  await page.waitForFunction(() => window.kovraRendered === true, null, { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.kovraResult), { error: "The document has no page 7" });
  await page.close();
});

// Measured when this was written: the rich showcase differs by 0.81 on average with 1.2 %
// of pixels off by more than 16, all at glyph and blur edges (font hinting and blur
// approximations differ between the two rasterisers); the plain samples by less.
const MEAN_LIMIT = 2, SHARE_LIMIT = 0.03;

test("the samples' first pages match the native renderer on Cairo", {
  skip: !(nativeKovra && fs.existsSync(nativeKovra)) && "no native kovra program (--native-kovra)",
}, async (t) => {
  for (const name of jsonSamples()) {
    execFileSync(nativeKovra, ["render", path.join(examples, name), "-o", path.join(outDir, `${name}-cairo.png`)]);
    const size = fs.readFileSync(path.join(outDir, `${name}-cairo.png`)).subarray(16, 24);
    const [width, height] = [size.readUInt32BE(0), size.readUInt32BE(4)];
    // Sized so that the page fits at zoom 1 with its 16 pixels on every side.
    const page = await browser.newPage({ viewport: { width: width + 32, height: height + 32 } });
    await page.goto(`${site.url}/index.html?sample=examples/${name}`);
    await page.waitForFunction(() => window.kovraRendered === true, null, { timeout: 20000 });
    const reply = (await page.evaluate(() => window.kovraResult)).value;
    if (Math.abs(reply.zoom - 1) > 1e-3) {
      t.diagnostic(`${name}: framed at zoom ${reply.zoom}, not compared`);
      await page.close();
      continue;
    }
    // Compared in the page: the reference decoded exactly (no colour conversion, straight
    // alpha) and laid over white, as kovra render leaves the background transparent.
    const { mean, share } = await page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const reference = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      reference.drawImage(bitmap, 0, 0);
      const want = reference.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const got = document.getElementById("stage").getContext("2d").getImageData(16, 16, bitmap.width, bitmap.height).data;
      let sum = 0, over = 0;
      for (let i = 0; i < want.length; i += 4) {
        const alpha = want[i + 3] / 255;
        let off = 0;
        for (let c = 0; c < 3; ++c) off = Math.max(off, Math.abs(want[i + c] * alpha + 255 * (1 - alpha) - got[i + c]));
        sum += off;
        if (off > 16) over++;
      }
      return { mean: sum / (want.length / 4), share: over / (want.length / 4) };
    }, `/references/${name}-cairo.png`);
    await page.close();
    t.diagnostic(`${name}: mean difference ${mean.toFixed(2)}, ${(100 * share).toFixed(2)} % of pixels off by more than 16`);
    assert.ok(mean <= MEAN_LIMIT && share <= SHARE_LIMIT,
      `${name} differs from Cairo by ${mean.toFixed(2)} on average, ${(100 * share).toFixed(2)} % of pixels by more than 16`);
  }
});
