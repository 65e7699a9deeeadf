// The page side of the browser drawing backend: decodes the command batches that the wasm
// module's drawing surfaces send (packages/canvas/include/kovra/canvas/command-buffer.hpp)
// onto real CanvasRenderingContext2D objects, and answers the module's questions (text
// measurement, pixels, features).
//
//   import { installCanvasCommands } from "./shell/canvas-commands.js";
//   const module = await createKovraWeb();
//   const canvases = installCanvasCommands(module);   // sets module.kovraCanvas
//   const id = canvases.attach(canvasElement);        // then pass id to the module
//
// The module calls, synchronously, through functions compiled into its glue
// (packages/canvas/src/ports/drawing-surface-browser.cpp). Each surface the module makes on
// an attached canvas opens a device there for its lifetime: its own handle numbering and
// objects, given back when it closes. One device at a time per canvas: the module keeps the
// context's state on its side too, which a second drawer would make wrong.
//   open(canvasId) -> device id; -1 when no canvas is attached with that id, -2 when one is open
//                     on it
//   close(device)                                          drops the device's objects
//   features(device) -> bits (1 letter spacing, 2 conic gradients, 4 blur filter)
//   size(device, side) -> width (side 0) or height (side 1) of the attached canvas
//   run(device, words, numbers, text, stringEnds, bytes)   one batch, views into the wasm heap
//   measure(device, surface, textBytes, ascent) -> width, or the actual ascent when ascent is true
//   readPixels(device, surface, x, y, width, height, out)  straight RGBA into out
// Views into the heap are valid only during the call: nothing here keeps them.
//
// Batch layout (one flat bridge, nothing nested):
//   words       Uint32Array  each command: opcode, then its word operands in table order
//   numbers     Float64Array each command's number operands, in table order
//   text        Uint8Array   UTF-8 strings end to end
//   stringEnds  Uint32Array  string i is text[stringEnds[i-1] (0 for i = 0) .. stringEnds[i])
//   bytes       Uint8Array   straight RGBA pixel data; a command gives an offset, the size is
//                            width × height × 4
// A batch starts drawing on surface 0 (the attached canvas). Handles: one numbering per
// device for off-screen surfaces, gradients, patterns and images; never reused.
//
//   op  name             words                      numbers
//    1  surface          handle                     -            later commands draw there
//    2  resize           width height               -            resets contents and state
//    3  save / 4 restore
//    5  transform        -                          a b c d e f
//    6  alpha            -                          alpha
//    7  composite        operation (COMPOSITE)      -
//    8  smoothing        enabled highQuality        -
//    9  fillColour       string                     -
//   10  strokeColour     string                     -
//   11  fillPaint        handle                     -            a gradient or pattern
//   12  strokePaint      handle                     -
//   13  linearGradient   handle                     x0 y0 x1 y1
//   14  radialGradient   handle                     x0 y0 r0 x1 y1 r1
//   15  conicGradient    handle                     start x y
//   16  colourStop       handle string              offset
//   17  pattern          handle source repeat       -
//   18  patternTransform handle                     a b c d e f
//   19  beginPath
//   20  moveTo           -                          x y
//   21  lineTo           -                          x y
//   22  bezierCurveTo    -                          x1 y1 x2 y2 x y
//   23  arc              counterClockwise           x y radius start end
//   24  ellipse          counterClockwise           x y radiusX radiusY rotation start end
//   25  rect             -                          x y width height
//   26  closePath
//   27  fill             rule (RULE)                -
//   28  stroke
//   29  clip             rule                       -
//   30  lineWidth        -                          width
//   31  lineCap          cap (CAP)                  -
//   32  lineJoin         join (JOIN)                -
//   33  miterLimit       -                          limit
//   34  lineDash         count                      offset, then count segments
//   35  fillRect / 36 strokeRect / 37 clearRect     x y width height
//   38  drawImage        source                     sx sy sw sh dx dy dw dh
//   39  shadow           string (colour)            blur offsetX offsetY
//   40  blurFilter       -                          sigma (0: none)
//   41  putImageData     width height byteOffset    x y
//   42  font             string                     -
//   43  letterSpacing    -                          pixels
//   44  fillText         string                     x y
//   45  createSurface    handle width height alpha  -
//   46  createImage      handle width height byteOffset
//   47  release          handle                     -
// The module never sends non-finite numbers, negative radii, or handles of another canvas;
// calls a canvas may still refuse (an unparsable stop colour, an empty image) are skipped.

const COMPOSITE = [
  "source-over", "copy", "destination-in", "destination-out", "multiply", "screen", "overlay",
  "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light", "difference",
  "exclusion", "hue", "saturation", "color", "luminosity", "plus-darker", "lighter",
];
const CAP = ["butt", "round", "square"];
const JOIN = ["miter", "round", "bevel"];
const RULE = ["nonzero", "evenodd"];

const utf8 = new TextDecoder();

function defaultCreateCanvas(width, height) {
  if (typeof OffscreenCanvas === "function") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/// Sets what the module's drawing assumes of every context: text placed by its left end on
/// the alphabetic baseline, whatever the page's direction. A resize resets it.
function prepare(ctx) {
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  ctx.direction = "ltr";
  return ctx;
}

/// One surface of the module on an attached canvas ({canvas, ctx, createCanvas}), and every
/// object made for it.
class CanvasDevice {
  constructor(attached) {
    this.createCanvas = attached.createCanvas;
    this.root = { canvas: attached.canvas, ctx: attached.ctx };
    this.objects = new Map([[0, this.root]]);
  }

  close() {
    // Give dropped canvases' memory back now rather than at the next collection; patterns
    // made from them hold their own copies.
    for (const [handle, entry] of this.objects) {
      if (handle !== 0 && entry.canvas) Object.assign(entry.canvas, { width: 0, height: 0 });
    }
    this.objects.clear();
  }

  features() {
    const ctx = this.root.ctx;
    return ("letterSpacing" in ctx ? 1 : 0) | (typeof ctx.createConicGradient === "function" ? 2 : 0) |
      ("filter" in ctx ? 4 : 0);
  }

  surface(handle) {
    const entry = this.objects.get(handle);
    if (!entry || !entry.ctx) throw new Error(`No surface has the handle ${handle}`);
    return entry;
  }

  /// A drawable source of positive size, or null.
  source(handle) {
    const entry = this.objects.get(handle);
    if (!entry || !entry.canvas || entry.canvas.width === 0 || entry.canvas.height === 0) return null;
    return entry.canvas;
  }

  run(words, numbers, text, stringEnds, bytes) {
    const strings = new Array(stringEnds.length);
    const str = (index) => {
      let value = strings[index];
      if (value === undefined) {
        value = utf8.decode(text.subarray(index === 0 ? 0 : stringEnds[index - 1], stringEnds[index]));
        strings[index] = value;
      }
      return value;
    };
    const objects = this.objects;
    const root = this.root.ctx;
    let target = this.root;
    let ctx = root;
    let w = 0;
    let n = 0;
    while (w < words.length) {
      const op = words[w++];
      switch (op) {
        case 1: target = this.surface(words[w++]); ctx = target.ctx; break;
        case 2: target.canvas.width = words[w++]; target.canvas.height = words[w++]; prepare(ctx); break;
        case 3: ctx.save(); break;
        case 4: ctx.restore(); break;
        case 5: ctx.setTransform(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4], numbers[n + 5]); n += 6; break;
        case 6: ctx.globalAlpha = numbers[n++]; break;
        case 7: {
          const wanted = COMPOSITE[words[w++]] ?? "source-over";
          ctx.globalCompositeOperation = wanted;
          // Where a mode is missing (plus-darker outside Safari) the assignment is ignored and
          // the previous mode would stay: draw normally instead.
          if (ctx.globalCompositeOperation !== wanted) ctx.globalCompositeOperation = "source-over";
          break;
        }
        case 8: ctx.imageSmoothingEnabled = words[w++] !== 0; ctx.imageSmoothingQuality = words[w++] !== 0 ? "high" : "low"; break;
        case 9: ctx.fillStyle = str(words[w++]); break;
        case 10: ctx.strokeStyle = str(words[w++]); break;
        case 11: { const paint = objects.get(words[w++]); if (paint) ctx.fillStyle = paint; break; }
        case 12: { const paint = objects.get(words[w++]); if (paint) ctx.strokeStyle = paint; break; }
        case 13: objects.set(words[w++], root.createLinearGradient(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3])); n += 4; break;
        case 14: objects.set(words[w++], root.createRadialGradient(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4], numbers[n + 5])); n += 6; break;
        case 15: objects.set(words[w++], root.createConicGradient(numbers[n], numbers[n + 1], numbers[n + 2])); n += 3; break;
        case 16: {
          const gradient = objects.get(words[w++]);
          const colour = str(words[w++]);
          const offset = numbers[n++];
          try { gradient.addColorStop(offset, colour); } catch { /* unparsable colour: no stop */ }
          break;
        }
        case 17: {
          const handle = words[w++];
          const source = this.source(words[w++]);
          const repeat = words[w++] !== 0 ? "repeat" : "no-repeat";
          const pattern = source ? root.createPattern(source, repeat) : null;
          if (pattern) objects.set(handle, pattern);
          break;
        }
        case 18: {
          const pattern = objects.get(words[w++]);
          if (pattern) pattern.setTransform({ a: numbers[n], b: numbers[n + 1], c: numbers[n + 2], d: numbers[n + 3], e: numbers[n + 4], f: numbers[n + 5] });
          n += 6;
          break;
        }
        case 19: ctx.beginPath(); break;
        case 20: ctx.moveTo(numbers[n], numbers[n + 1]); n += 2; break;
        case 21: ctx.lineTo(numbers[n], numbers[n + 1]); n += 2; break;
        case 22: ctx.bezierCurveTo(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4], numbers[n + 5]); n += 6; break;
        case 23: ctx.arc(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4], words[w++] !== 0); n += 5; break;
        case 24: ctx.ellipse(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4], numbers[n + 5], numbers[n + 6], words[w++] !== 0); n += 7; break;
        case 25: ctx.rect(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3]); n += 4; break;
        case 26: ctx.closePath(); break;
        case 27: ctx.fill(RULE[words[w++]]); break;
        case 28: ctx.stroke(); break;
        case 29: ctx.clip(RULE[words[w++]]); break;
        case 30: ctx.lineWidth = numbers[n++]; break;
        case 31: ctx.lineCap = CAP[words[w++]]; break;
        case 32: ctx.lineJoin = JOIN[words[w++]]; break;
        case 33: ctx.miterLimit = numbers[n++]; break;
        case 34: {
          const count = words[w++];
          ctx.lineDashOffset = numbers[n++];
          ctx.setLineDash(Array.from(numbers.subarray(n, n + count)));
          n += count;
          break;
        }
        case 35: ctx.fillRect(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3]); n += 4; break;
        case 36: ctx.strokeRect(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3]); n += 4; break;
        case 37: ctx.clearRect(numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3]); n += 4; break;
        case 38: {
          const source = this.source(words[w++]);
          if (source) {
            ctx.drawImage(source, numbers[n], numbers[n + 1], numbers[n + 2], numbers[n + 3], numbers[n + 4],
              numbers[n + 5], numbers[n + 6], numbers[n + 7]);
          }
          n += 8;
          break;
        }
        case 39:
          ctx.shadowColor = str(words[w++]);
          ctx.shadowBlur = numbers[n];
          ctx.shadowOffsetX = numbers[n + 1];
          ctx.shadowOffsetY = numbers[n + 2];
          n += 3;
          break;
        case 40: { const sigma = numbers[n++]; ctx.filter = sigma > 0 ? `blur(${sigma}px)` : "none"; break; }
        case 41: {
          const width = words[w++];
          const height = words[w++];
          const pixels = imageData(bytes, words[w++], width, height);
          ctx.putImageData(pixels, numbers[n], numbers[n + 1]);
          n += 2;
          break;
        }
        case 42: ctx.font = str(words[w++]); break;
        case 43: ctx.letterSpacing = `${numbers[n++]}px`; break;
        case 44: ctx.fillText(str(words[w++]), numbers[n], numbers[n + 1]); n += 2; break;
        case 45: {
          const handle = words[w++];
          const canvas = this.createCanvas(words[w++], words[w++]);
          objects.set(handle, { canvas, ctx: prepare(canvas.getContext("2d", { alpha: words[w++] !== 0 })) });
          break;
        }
        case 46: {
          const handle = words[w++];
          const width = words[w++];
          const height = words[w++];
          const canvas = this.createCanvas(width, height);
          canvas.getContext("2d").putImageData(imageData(bytes, words[w++], width, height), 0, 0);
          objects.set(handle, { canvas, ctx: null });
          break;
        }
        case 47: {
          const handle = words[w++];
          const entry = objects.get(handle);
          if (handle !== 0 && entry && entry.canvas) Object.assign(entry.canvas, { width: 0, height: 0 });
          if (handle !== 0) objects.delete(handle);
          break;
        }
        default:
          throw new Error(`Unknown drawing command ${op}: the page and the module do not match`);
      }
    }
  }

  measure(surface, textBytes, ascent) {
    const metrics = this.surface(surface).ctx.measureText(utf8.decode(textBytes));
    return ascent ? metrics.actualBoundingBoxAscent : metrics.width;
  }

  readPixels(surface, x, y, width, height, out) {
    out.set(this.surface(surface).ctx.getImageData(x, y, width, height).data);
  }
}

function imageData(bytes, offset, width, height) {
  return new ImageData(new Uint8ClampedArray(bytes.subarray(offset, offset + width * height * 4)), width, height);
}

/// Installs the decoder as module.kovraCanvas and returns it: attach(canvas, {alpha,
/// createCanvas}) -> canvas id, detach(id), openDevices() (how many are open), and the
/// calls the module makes.
export function installCanvasCommands(module) {
  const attached = new Map();
  const devices = new Map();
  let nextId = 1;
  const device = (id) => {
    const found = devices.get(id);
    if (!found) throw new Error(`No drawing device is open with the id ${id}`);
    return found;
  };
  const registry = {
    attach(canvas, { alpha = true, createCanvas = defaultCreateCanvas } = {}) {
      const ctx = canvas.getContext("2d", { alpha });
      if (!ctx) throw new Error("The canvas has no 2D context");
      const id = nextId++;
      attached.set(id, { canvas, ctx: prepare(ctx), createCanvas });
      return id;
    },
    detach(id) { attached.delete(id); },
    openDevices: () => devices.size,
    open(canvasId) {
      const canvas = attached.get(canvasId);
      if (!canvas) return -1;
      if (canvas.device) return -2;
      canvas.device = nextId++;
      devices.set(canvas.device, new CanvasDevice(canvas));
      return canvas.device;
    },
    close(id) {
      const device = devices.get(id);
      if (!device) return;
      device.close();
      devices.delete(id);
      for (const canvas of attached.values()) if (canvas.device === id) canvas.device = 0;
    },
    features: (id) => device(id).features(),
    size: (id, side) => (side === 0 ? device(id).root.canvas.width : device(id).root.canvas.height),
    run: (id, words, numbers, text, stringEnds, bytes) => device(id).run(words, numbers, text, stringEnds, bytes),
    measure: (id, surface, textBytes, ascent) => device(id).measure(surface, textBytes, ascent),
    readPixels: (id, surface, x, y, width, height, out) => device(id).readPixels(surface, x, y, width, height, out),
  };
  module.kovraCanvas = registry;
  return registry;
}
