// Runs a program built by emscripten (a .js loader beside its .wasm) under Node and
// exits with the program's exit status.
//
//   node run-wasm-test.mjs <program.js> [arguments...]
//
// The loader is evaluated with a prepared Module object instead of being started
// directly, for one reason: on Node 18 and later the loader of emscripten 3.1.6 sees a
// global `fetch` and tries to fetch the .wasm by its file path, which fails. Handing
// it the bytes as `wasmBinary` skips that path. Arguments after the program name are
// passed to its main().

import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { createRequire } from "node:module";

const [program, ...args] = process.argv.slice(2);
if (!program) {
  console.error("usage: node run-wasm-test.mjs <program.js> [arguments...]");
  process.exit(2);
}

const loaderPath = path.resolve(program);
const wasmPath = loaderPath.replace(/\.js$/, ".wasm");
const Module = {
  wasmBinary: fs.readFileSync(wasmPath),
  arguments: args,
  thisProgram: loaderPath,
};

// The loader declares `var Module = typeof Module != "undefined" ? Module : {}`, so a
// parameter of the same name is what it picks up.
const loader = vm.runInThisContext(
  `(function (Module, require, module, exports, __filename, __dirname) {${fs.readFileSync(loaderPath, "utf8")}\n})`,
  { filename: loaderPath },
);
const module = { exports: {} };
loader(Module, createRequire(loaderPath), module, module.exports, loaderPath, path.dirname(loaderPath));
