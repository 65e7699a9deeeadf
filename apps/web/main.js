// The editor page's start: loads the module, attaches the stage canvas to the drawing
// backend and draws a document from examples/ (or, with ?draw=test-pattern, the backend's
// test pattern; ?draw=nothing draws nothing). Query: ?sample=<path> (default
// examples/sample.json), ?page=<index>. window.kovra holds the module and the canvases.
// When done it sets window.kovraResult to the module's reply and window.kovraRendered to true.

import { installCanvasCommands } from "./shell/canvas-commands.js";

/// The file's pictures decoded by the browser, as the module takes them. Pictures that cannot
/// be decoded (videos among them) are left out: the renderer draws placeholders.
async function decodeImages(module, fileText) {
  const images = new module.DecodedImages();
  let assets = [];
  try {
    assets = JSON.parse(fileText).assets ?? [];
  } catch {
    return images;  // not JSON: the module says so
  }
  for (const asset of assets) {
    try {
      const bytes = Uint8Array.from(atob(asset.data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: asset.mimeType }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      images.add(asset.id, bitmap.width, bitmap.height, ctx.getImageData(0, 0, bitmap.width, bitmap.height).data);
    } catch (error) {
      console.warn(`The picture ${asset.id} could not be decoded: ${error.message}`);
    }
  }
  return images;
}

async function draw(module, canvasId, canvas) {
  const params = new URLSearchParams(location.search);
  if (params.get("draw") === "test-pattern") return module.drawTestPattern(canvasId);
  if (params.get("draw") === "nothing") return JSON.stringify({ value: null });
  const response = await fetch(params.get("sample") ?? "examples/sample.json");
  if (!response.ok) throw new Error(`Could not load the sample: ${response.status}`);
  const text = await response.text();
  const images = await decodeImages(module, text);
  try {
    return module.renderDocument(canvasId, text, Number(params.get("page") ?? 0), canvas.clientWidth,
      canvas.clientHeight, window.devicePixelRatio || 1, images);
  } finally {
    images.delete();
  }
}

async function boot() {
  const canvas = document.getElementById("stage");
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.round(canvas.clientWidth * dpr));
  canvas.height = Math.max(1, Math.round(canvas.clientHeight * dpr));
  const module = await createKovraWeb();
  const canvases = installCanvasCommands(module);
  const canvasId = canvases.attach(canvas, { alpha: false });
  // For tests, benchmarks and the console.
  window.kovra = { module, canvases, canvasId };
  return JSON.parse(await draw(module, canvasId, canvas));
}

boot()
  .catch((error) => ({ error: String(error) }))
  .then((reply) => {
    if (reply.error) console.error(reply.error);
    window.kovraResult = reply;
    window.kovraRendered = true;
  });
