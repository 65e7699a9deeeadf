// A canvas stand-in for Node: its 2D context records every property set and method call as
// a line ("page.fillStyle=#ff0000", "page.fillRect(10,10,60,40)"), so that the decoder's
// output can be read without a browser.

let nextObject = 1;

function describe(value) {
  if (value && typeof value === "object" && value.label) return value.label;
  if (value && typeof value === "object" && "a" in value) return `[${value.a},${value.b},${value.c},${value.d},${value.e},${value.f}]`;
  if (Array.isArray(value)) return `[${value.join(",")}]`;
  if (value && typeof value === "object" && value.data) return `image(${value.width}x${value.height})`;
  return String(value);
}

function recordingObject(kind, log) {
  const label = `${kind}${nextObject++}`;
  return {
    label,
    addColorStop: (offset, colour) => log.push(`${label}.addColorStop(${offset},${colour})`),
    setTransform: (matrix) => log.push(`${label}.setTransform(${describe(matrix)})`),
  };
}

/// A canvas named `name` whose context appends to log. Measured text is 10 pixels per
/// UTF-16 unit wide with an ascent of 17; read pixels are all 9.
export function recordingCanvas(name, width, height, log, { letterSpacing = true, filter = true } = {}) {
  const state = { globalCompositeOperation: "source-over" };
  const ctx = new Proxy({}, {
    get(_, key) {
      if (typeof key !== "string") return undefined;
      if (key in state) return state[key];
      switch (key) {
        case "measureText":
          return (text) => {
            log.push(`${name}.measureText(${text})`);
            return { width: text.length * 10, actualBoundingBoxAscent: 17 };
          };
        case "getImageData":
          return (x, y, w, h) => {
            log.push(`${name}.getImageData(${x},${y},${w},${h})`);
            return { data: new Uint8ClampedArray(w * h * 4).fill(9) };
          };
        case "createLinearGradient":
        case "createRadialGradient":
        case "createConicGradient":
        case "createPattern":
          return (...args) => {
            const made = recordingObject(key === "createPattern" ? "pattern" : "gradient", log);
            log.push(`${name}.${key}(${args.map(describe).join(",")}) -> ${made.label}`);
            return made;
          };
        default:
          return (...args) => log.push(`${name}.${key}(${args.map(describe).join(",")})`);
      }
    },
    set(_, key, value) {
      // Like a canvas, refuse the composite modes it does not have.
      if (key === "globalCompositeOperation" && value === "plus-darker") return true;
      state[key] = value;
      log.push(`${name}.${key}=${describe(value)}`);
      return true;
    },
    has(_, key) {
      return (key === "letterSpacing" && letterSpacing) || (key === "filter" && filter) || key in state;
    },
  });
  const canvas = { label: name, width, height, getContext: () => ctx };
  return canvas;
}

/// Node has no ImageData; the decoder only builds and hands them on.
export function installImageData() {
  globalThis.ImageData ??= class ImageData {
    constructor(data, width, height) {
      Object.assign(this, { data, width, height });
    }
  };
}
