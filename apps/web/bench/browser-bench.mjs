// Full repaints of a 10,000-node page at 1920 × 1080 in headless Chromium (Debian's, through
// the browser test's playwright-core), side by side in one run:
//   module    the kovra-web module: scene, 2D renderer, command buffer, the page's decoder, canvas
//   replay    the same canvas calls (recorded from one module frame) issued straight from JS
//   bridge    the module onto a canvas whose calls do nothing: all that is ours, without raster
// Each frame ends by reading one pixel back, so that Chromium rasterises within the frame.
//
//   node apps/web/bench/browser-bench.mjs --module-dir <dir of kovra-web.js> [--frames 20]
//
// Chromium rasterises on threads of its own: pinning the whole browser to one core
// (taskset -c N) makes them compete with the page and inflates every figure, the module's most.

import { createRequire } from "node:module";

import { serveSite } from "../tests/serve.mjs";

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

const moduleDir = option("module-dir");
const frames = Number(option("frames", "20"));
if (!moduleDir) {
  console.error("usage: node browser-bench.mjs --module-dir <dir of kovra-web.js> [--frames N] [--chromium PATH]");
  process.exit(2);
}
const require = createRequire(new URL("../tests/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const site = await serveSite(moduleDir);
const browser = await chromium.launch({
  executablePath: option("chromium", "/usr/bin/chromium"),
  headless: true,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run"],
});
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  await page.goto(`${site.url}/index.html?draw=nothing`);
  await page.waitForFunction(() => window.kovraRendered === true);
  const result = await page.evaluate((frames) => {
    const { module, canvases } = window.kovra;
    const answer = (text) => {
      const reply = JSON.parse(text);
      if (reply.error) throw new Error(reply.error);
      return reply.value;
    };
    const realCanvas = () => Object.assign(document.createElement("canvas"), { width: 1920, height: 1080 });
    // A context that keeps what is set and either records calls or drops them.
    const fakeCanvas = (calls) => {
      const state = {};
      const ctx = new Proxy({}, {
        get(_, key) {
          if (key in state) return state[key];
          if (key === "getImageData") return (x, y, w, h) => ({ data: new Uint8ClampedArray(w * h * 4) });
          if (key === "measureText") return () => ({ width: 0, actualBoundingBoxAscent: 0 });
          return calls ? (...args) => calls.push([0, key, args]) : () => {};
        },
        set(_, key, value) {
          state[key] = value;
          if (calls) calls.push([1, key, value]);
          return true;
        },
        has: (_, key) => key === "filter" || key === "letterSpacing" || key in state,
      });
      return { width: 1920, height: 1080, getContext: () => ctx };
    };

    // Time spent in the page during module frames: decoding onto the canvas, and the
    // read-back that waits for the raster.
    let decodeMs = 0, readMs = 0;
    const { run, readPixels } = canvases;
    canvases.run = (...args) => { const t = performance.now(); run(...args); decodeMs += performance.now() - t; };
    canvases.readPixels = (...args) => { const t = performance.now(); readPixels(...args); readMs += performance.now() - t; };
    const moduleRun = answer(module.renderBenchmarkPage(canvases.attach(realCanvas(), { alpha: false }), frames));
    Object.assign(canvases, { run, readPixels });
    const bridgeRun = answer(module.renderBenchmarkPage(canvases.attach(fakeCanvas(null)), frames));
    const calls = [];
    answer(module.renderBenchmarkPage(canvases.attach(fakeCanvas(calls)), 0));

    const ctx = realCanvas().getContext("2d", { alpha: false });
    const replay = () => {
      for (const [kind, key, value] of calls) {
        if (kind) ctx[key] = value;
        else ctx[key](...value);
      }
      ctx.getImageData(0, 0, 1, 1);
    };
    replay();
    const start = performance.now();
    for (let i = 0; i < frames; ++i) replay();
    const replayMs = (performance.now() - start) / frames;
    return { module: moduleRun.msPerFrame, drawn: moduleRun.drawn, bridge: bridgeRun.msPerFrame, replay: replayMs,
      calls: calls.length, decode: decodeMs / (frames + 1), read: readMs / (frames + 1) };
  }, frames);
  const version = browser.version();
  console.log(`Chromium ${version}, headless, --disable-gpu; ${frames} frames each; ${result.drawn} items drawn, ` +
    `${result.calls} canvas calls a frame`);
  console.log(`module  ${result.module.toFixed(2)} ms/frame (of which ${result.decode.toFixed(2)} decoding onto the ` +
    `canvas, ${result.read.toFixed(2)} waiting for the raster)`);
  console.log(`replay  ${result.replay.toFixed(2)} ms/frame (the same calls from JS)`);
  console.log(`bridge  ${result.bridge.toFixed(2)} ms/frame (module onto a canvas that does nothing)`);
  console.log(`module / replay = ${(result.module / result.replay).toFixed(2)}`);
} finally {
  await browser.close();
  site.close();
}
