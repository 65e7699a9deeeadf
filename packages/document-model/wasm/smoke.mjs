// Smoke test of the document store's JavaScript module under Node.
//
//   node smoke.mjs <kovra-document-model.js>
//
// Builds a page with a frame and a rectangle in one batch, checks the change
// notification, undoes the batch through the transaction's inverse and checks that the
// document is back to its earlier text. A failed batch must change nothing.

import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

if (!process.argv[2]) {
  console.error("usage: node smoke.mjs <kovra-document-model.js>");
  process.exit(2);
}
const loaderPath = path.resolve(process.argv[2]);

const createKovraDocumentModel = createRequire(import.meta.url)(loaderPath);
// Under Node the loader would fetch the .wasm by its file path and fail; hand it the bytes.
const kovra = await createKovraDocumentModel({ wasmBinary: fs.readFileSync(loaderPath.replace(/\.js$/, ".wasm")) });

// The document text without the one field every applied batch changes.
function textWithoutUpdatedAt(documentValue) {
  return JSON.stringify({ ...documentValue, meta: { ...documentValue.meta, updatedAt: undefined } });
}

function value(replyText) {
  const reply = JSON.parse(replyText);
  if ("error" in reply) throw new Error(reply.error);
  return reply.value;
}

// The loader installs process handlers that rethrow, which would print its minified
// source; report failures here instead.
function fail(error) {
  console.error(error);
  process.exit(1);
}

const doc = new kovra.Document(JSON.stringify({ name: "Smoke" }));
try {
  const before = value(doc.toJSON());
  assert.equal(before.meta.name, "Smoke");
  assert.deepEqual(before.pageOrder, []);
  assert.equal(value(doc.lastChange()), null);

  const page = value(doc.make("page", JSON.stringify({ name: "Page 1", width: 0, height: 0 })));
  const frame = value(doc.make("frame", JSON.stringify({ name: "Card", x: 40, y: 40, width: 320, height: 200 })));
  const rect = value(doc.make("rectangle", JSON.stringify({ name: "Swatch", x: 16, y: 16, width: 64, height: 64 })));
  assert.equal(frame.type, "frame");
  assert.equal(rect.width, 64);
  const ops = [
    { t: "insert", node: page, parent: null, index: -1 },
    { t: "insert", node: frame, parent: page.id, index: -1 },
    { t: "insert", node: rect, parent: frame.id, index: -1 },
  ];

  const applied = value(doc.apply(JSON.stringify(ops), "Add card"));
  const change = value(doc.lastChange());
  assert.equal(change.transaction, applied);
  assert.equal(change.label, "Add card");
  assert.deepEqual(change.touched, [page.id, frame.id, rect.id].sort());
  assert.deepEqual(change.tree, [page.id, frame.id, rect.id].sort());

  const after = value(doc.toJSON());
  assert.deepEqual(after.pageOrder, [page.id]);
  assert.deepEqual(after.nodes[page.id].children, [frame.id]);
  assert.deepEqual(after.nodes[frame.id].children, [rect.id]);
  assert.equal(after.nodes[rect.id].parent, frame.id);

  // A batch that fails half-way changes nothing and sends no notification.
  const textAfter = doc.toJSON();
  const failing = [
    { t: "set", id: rect.id, key: "name", value: "Renamed" },
    { t: "move", id: frame.id, parent: rect.id, index: -1 },
  ];
  assert.throws(() => value(doc.apply(JSON.stringify(failing), "Bad")), /Cycle rejected/);
  assert.equal(doc.toJSON(), textAfter);
  assert.equal(value(doc.lastChange()).transaction, applied);

  const undo = value(doc.applyInverse(applied));
  const undoChange = value(doc.lastChange());
  assert.equal(undoChange.transaction, undo);
  assert.equal(undoChange.label, "Undo Add card");
  assert.deepEqual(undoChange.touched, [page.id, frame.id, rect.id].sort());

  const restored = value(doc.toJSON());
  assert.equal(textWithoutUpdatedAt(restored), textWithoutUpdatedAt(before));
  assert.ok(restored.meta.updatedAt >= before.meta.updatedAt);
  assert.throws(() => value(doc.applyInverse("tx_unknown")), /Unknown transaction/);
} catch (error) {
  fail(error);
} finally {
  doc.delete();
}
console.log("document-model wasm smoke: 1 passed, 0 failed");
