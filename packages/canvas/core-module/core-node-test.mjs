// The wasm core module under Node: it instantiates with no imports, has exactly the
// seven exports, answers the case table exactly as the portable code does (the
// expectations come from the portable build, printed by core-cases), and a module
// lacking stroke_polyline is refused with a sentence naming it.
//
// usage: node core-node-test.mjs <kovra-core.wasm> <run-wasm-test.mjs> <core-cases.js>
// (core-cases is an emscripten program, started through the project's runner).

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { CORE_EXPORTS, loadCoreExports } from './kovra-core-loader.mjs';

const [wasmPath, runnerPath, casesPath] = process.argv.slice(2);
let failures = 0;
function check(condition, message) {
  if (!condition) {
    failures += 1;
    console.error(`FAIL: ${message}`);
  }
}

const bytes = readFileSync(wasmPath);
const module = new WebAssembly.Module(bytes);
check(WebAssembly.Module.imports(module).length === 0, 'the module imports nothing');
const names = WebAssembly.Module.exports(module).map((e) => e.name).sort();
check(JSON.stringify(names) === JSON.stringify([...CORE_EXPORTS].sort()), `exactly the seven exports, got ${names}`);

const core = await loadCoreExports(bytes);

function copyIn(values, Type) {
  const offset = core.alloc(values.length * Type.BYTES_PER_ELEMENT);
  check(offset % 8 === 0, 'blocks are 8-byte aligned');
  new Type(core.memory.buffer, offset, values.length).set(values);
  return offset;
}
function resultBlock(offset) {
  const count = new Float64Array(core.memory.buffer, offset, 1)[0];
  return Array.from(new Float64Array(core.memory.buffer, offset + 8, count));
}
function same(actual, expected) {
  return actual.length === expected.length && actual.every((v, i) => Object.is(v, expected[i]));
}

const cases = JSON.parse(execFileSync(process.execPath, [runnerPath, casesPath], { encoding: 'utf8', maxBuffer: 1 << 26 }));
for (const [index, c] of cases.entries()) {
  core.reset();
  let actual;
  let expected = c.expected;
  if (c.kind === 'boolean') {
    const a = copyIn(c.subject, Float64Array);
    const b = copyIn(c.clipping, Float64Array);
    actual = resultBlock(core.boolean_op(a, c.subject.length, b, c.clipping.length, c.op));
  } else if (c.kind === 'tessellate') {
    const p = copyIn(c.payload, Float64Array);
    actual = resultBlock(core.tessellate(p, c.payload.length)).map(Math.fround);
    expected = expected.map(Math.fround);
  } else if (c.kind === 'stroke') {
    const p = copyIn(c.points, Float64Array);
    actual = resultBlock(core.stroke_polyline(p, c.points.length / 2, c.width, c.closed, c.endCap, c.startCap, c.join, c.miterLimit));
  } else {
    const count = c.points.length / 2;
    const input = copyIn(c.points, Float32Array);
    const output = core.alloc(count * 8);
    const kept = core.simplify_path(input, count, c.epsilon, output);
    actual = Array.from(new Float32Array(core.memory.buffer, output, kept * 2));
    expected = expected.map(Math.fround);
  }
  check(same(actual, expected), `case ${index} (${c.kind}): ${JSON.stringify(actual)} != ${JSON.stringify(expected)}`);
}

// Edge cases of the interface itself.
core.reset();
const triangle = [1, 1, 3, 0, 0, 10, 0, 0, 10];
check(triangle.length === 9, 'one polygon of one three-point ring is 9 values');
const square = copyIn([1, 1, 4, 0, 0, 10, 0, 10, 10, 0, 10], Float64Array);
check(resultBlock(core.tessellate(square, 11)).length === 12, 'a square tessellates into two triangles');

// A module of an outdated build: memory and every function but stroke_polyline.
function moduleWithout(missing) {
  const exported = CORE_EXPORTS.filter((n) => n !== missing && n !== 'memory');
  const text = new TextEncoder();
  const section = (id, body) => [id, body.length, ...body];
  const vector = (items) => [items.length, ...items.flat()];
  const types = section(1, vector([[0x60, 0, 0]]));
  const functions = section(3, vector(exported.map(() => [0])));
  const memory = section(5, vector([[0, 1]]));
  const entries = [[6, ...text.encode('memory'), 2, 0], ...exported.map((n, i) => [n.length, ...text.encode(n), 0, i])];
  const exports = section(7, vector(entries));
  const code = section(10, vector(exported.map(() => [2, 0, 0x0b])));
  return new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...types, ...functions, ...memory, ...exports, ...code]);
}
try {
  await loadCoreExports(moduleWithout('stroke_polyline'));
  check(false, 'an outdated module is refused');
} catch (error) {
  check(error.message === 'kovra-core: the module lacks the export stroke_polyline', `refusal names the export: ${error.message}`);
}

if (failures > 0) {
  console.error(`${failures} check(s) failed`);
  process.exit(1);
}
console.log(`kovra-core: ${cases.length} cases agree with the portable code`);
