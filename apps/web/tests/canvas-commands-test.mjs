// The page's command decoder (shell/canvas-commands.js) fed by the real module under Node,
// onto recording canvases: the module's batches decode whole, in order, onto the right
// canvases, and its questions get the context's answers.
//
//   node canvas-commands-test.mjs <kovra-web.js>

import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";

import { installCanvasCommands } from "../shell/canvas-commands.js";
import { installImageData, recordingCanvas } from "./recording-canvas.mjs";

const loaderPath = path.resolve(process.argv[2] ?? "");
if (!process.argv[2] || !fs.existsSync(loaderPath)) {
  console.error("usage: node canvas-commands-test.mjs <kovra-web.js>");
  process.exit(2);
}
installImageData();
const createKovraWeb = createRequire(import.meta.url)(loaderPath);
// Under Node the loader would fetch the .wasm by its file path and fail; hand it the bytes.
const kovra = await createKovraWeb({ wasmBinary: fs.readFileSync(loaderPath.replace(/\.js$/, ".wasm")) });

function value(replyText) {
  const reply = JSON.parse(replyText);
  if ("error" in reply) throw new Error(reply.error);
  return reply.value;
}

/// Each expected line (a string, or a pattern) appears in log, in this order (other lines
/// may come between).
function expectInOrder(log, expected) {
  let at = 0;
  for (const line of expected) {
    const found = log.findIndex((entry, index) => index >= at && (line instanceof RegExp ? line.test(entry) : entry === line));
    assert.notEqual(found, -1, `missing after line ${at}: ${line}\n${log.slice(at, at + 40).join("\n")}`);
    at = found + 1;
  }
}

function attachRecording(features) {
  const log = [];
  const surfaces = [];
  const canvases = installCanvasCommands(kovra);
  const page = recordingCanvas("page", 320, 240, log, features);
  const id = canvases.attach(page, {
    createCanvas: (width, height) => {
      surfaces.push(recordingCanvas(`s${surfaces.length + 1}`, width, height, log, features));
      return surfaces.at(-1);
    },
  });
  return { log, id, canvases, surfaces };
}

test("the test pattern reaches the page's canvas and its off-screen canvases in order", () => {
  const { log, id, surfaces } = attachRecording();
  const answer = value(kovra.drawTestPattern(id));
  expectInOrder(log, [
    "page.fillStyle=#ffffff",
    "page.fillRect(0,0,320,240)",
    "page.fillStyle=#ff0000",
    "page.fillRect(10,10,60,40)",
    "page.save()",
    "page.setTransform(2,0,0,2,100,10)",
    "page.fillStyle=rgb(0,0,255)",
    "page.fillRect(0,0,20,20)",
    "page.restore()",
    "s1.fillStyle=#00ff00",
    "s1.fillRect(0,0,20,20)",
    "page.drawImage(s1,0,0,20,20,160,10,40,40)",
    "s2.putImageData(image(2x2),0,0)",
    "page.imageSmoothingEnabled=false",
    "page.drawImage(s2,0,0,2,2,220,10,40,40)",
    /^page\.createLinearGradient\(10,0,110,0\) -> gradient\d+$/,
    /^gradient\d+\.addColorStop\(1,#ffffff\)$/,
    /^page\.fillStyle=gradient\d+$/,
    "page.fillRect(10,70,100,30)",
    /^page\.createPattern\(s2,repeat\) -> pattern\d+$/,
    /^pattern\d+\.setTransform\(\[10,0,0,10,120,70\]\)$/,
    "page.arc(200,90,20,0,6.283185307179586,false)",
    "page.fill(evenodd)",
    "page.clip(nonzero)",
    "page.shadowColor=#ff0000",
    "page.shadowOffsetX=10",
    "page.globalAlpha=0.5",
    "page.font=bold 24px sans-serif",
    "page.fillText(Kovra,10,220)",
    "page.measureText(Kovra)",
    "page.putImageData(image(4x4),300,200)",
    "page.getImageData(40,30,1,1)",
  ]);
  assert.equal(answer.textWidth, 50);
  assert.deepEqual(answer.readBack, [9, 9, 9, 9]);
  assert.deepEqual(answer.transform, [1, 0, 0, 1, 0, 0]);
  assert.equal(answer.canBlur, true);
  // The off-screen surface and the image are given back when the drawing ends, and the
  // surface's device is closed.
  assert.deepEqual(surfaces.map((canvas) => [canvas.width, canvas.height]), [[0, 0], [0, 0]]);
  assert.equal(kovra.kovraCanvas.openDevices(), 0);
});

test("features the context lacks are not used", () => {
  const { log, id } = attachRecording({ letterSpacing: false, filter: false });
  const answer = value(kovra.drawTestPattern(id));
  assert.equal(answer.canBlur, false);
  assert.ok(!log.some((line) => line.includes(".letterSpacing=") || line.includes(".filter=")));
});

test("an unknown canvas id is an error sentence, not a crash", () => {
  const reply = JSON.parse(kovra.drawTestPattern(9999));
  assert.equal(reply.error, "No canvas is attached with the id 9999");
});

/// Runs one batch of words (and numbers) on a device.
function runWords(canvases, device, words, numbers = []) {
  canvases.run(device, new Uint32Array(words), new Float64Array(numbers), new Uint8Array(0), new Uint32Array(0),
    new Uint8Array(0));
}

test("every context starts with text placed by its left end on the alphabetic baseline", () => {
  const { log, canvases, id } = attachRecording();
  runWords(canvases, canvases.open(id), [45, 1, 8, 8, 1]);  // createSurface 1, 8 × 8
  const settings = ["textAlign=left", "textBaseline=alphabetic", "direction=ltr"];
  assert.deepEqual(log, [...settings.map((line) => `page.${line}`), ...settings.map((line) => `s1.${line}`)]);
});

test("a canvas has one device at a time, which gives its canvases back when it closes", () => {
  const { log, canvases, id, surfaces } = attachRecording();
  const first = canvases.open(id);
  assert.equal(canvases.open(id), -2, "a second drawer on the same canvas is refused");
  runWords(canvases, first, [45, 1, 8, 8, 1, 1, 1, 35], [0, 0, 1, 1]);  // createSurface 1, fillRect on it
  assert.ok(log.includes("s1.fillRect(0,0,1,1)"));
  canvases.close(first);
  assert.deepEqual(surfaces.map((canvas) => canvas.width), [0]);
  assert.throws(() => runWords(canvases, first, [3]), /No drawing device is open with the id/);
  const second = canvases.open(id);
  assert.ok(second > 0, "the canvas can be drawn on again");
  runWords(canvases, second, [45, 1, 4, 4, 1]);
  assert.deepEqual(surfaces.map((canvas) => canvas.width), [0, 4], "handles start again on a new device");
  canvases.close(second);
  assert.equal(canvases.open(12345), -1);
});

test("a mode the context lacks draws normally instead of keeping the last mode", () => {
  const { log, canvases, id } = attachRecording();
  log.length = 0;
  runWords(canvases, canvases.open(id), [7, 4, 7, 19]);  // composite multiply, then plus-darker
  assert.deepEqual(log, ["page.globalCompositeOperation=multiply", "page.globalCompositeOperation=source-over"]);
});

test("a batch from another version of the module is refused loudly", () => {
  const { canvases, id } = attachRecording();
  assert.throws(() => runWords(canvases, canvases.open(id), [200]), /Unknown drawing command 200/);
});
