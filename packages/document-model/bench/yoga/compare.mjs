// Cross-checks the auto-layout solver against Yoga and times both on the same page.
//
//   cd packages/document-model/bench/yoga && npm ci
//   node compare.mjs <layout-bench>            (a native binary, or the wasm build's .js)
//   node compare.mjs <layout-bench> --no-bench  (boxes only)
//
// `layout-bench --export` prints every case's input nodes and our solved boxes. Each case
// is rebuilt as a Yoga tree (rows and columns as flex directions, wrap as flex-wrap, fill
// as flex-grow on the main axis and stretch on the cross axis, hug as auto size), laid out
// without pixel rounding and compared box by box within 0.01 (we round to hundredths).
// Every difference is listed with the rule of our layout model that explains it, or
// flagged as unexplained. Then Yoga solves the 10k-node page the same way our benchmark
// does (page width toggled, full layout), our benchmark runs, and both are printed with
// their ratio.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import Yoga, { Align, Direction, Display, Edge, FlexDirection, Gutter, Justify, PositionType, Wrap } from 'yoga-layout';

const [bench, ...flags] = process.argv.slice(2);
if (!bench) {
  console.error('usage: node compare.mjs <layout-bench> [--no-bench]');
  process.exit(2);
}
// A wasm build's loader goes through the project's runner, which hands it the .wasm bytes.
const wasmRunner = fileURLToPath(new URL('../../../../cmake/run-wasm-test.mjs', import.meta.url));
const runBench = (args) =>
  execFileSync(bench.endsWith('.js') ? process.execPath : bench, bench.endsWith('.js') ? [wasmRunner, bench, ...args] : args, {
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });

// Why a box may differ: rules of our layout model that Yoga does not share.
const EXPLAINED = {
  'hugging row with a fill child':
    'a hugging container counts a fill child with its current size (Yoga gives it a zero flex basis)',
  'fill with min and max':
    'fill shares split the whole free space by weight and freeze a bounded child at its bound (Yoga starts a min-bounded item at its minimum and adds a share on top)',
  'stretch and alignSelf':
    'stretch sets the cross size of every child, fixed ones and main-axis fills included (Yoga stretches only children without a cross size)',
  'wrap with stretch and space-between lines':
    'a stretched item takes its line\'s cross size even when its own size is fixed (Yoga keeps a definite cross size)',
};

const config = Yoga.Config.create();
config.setPointScaleFactor(0);

const ALIGN = { start: Align.FlexStart, center: Align.Center, end: Align.FlexEnd, stretch: Align.Stretch };
const JUSTIFY = { start: Justify.FlexStart, center: Justify.Center, end: Justify.FlexEnd, 'space-between': Justify.SpaceBetween };

function mainAxisOf(layout) {
  if (!layout) return null;
  return layout.mode === 'horizontal' || layout.mode === 'wrap' ? 'x' : layout.mode === 'none' ? null : 'y';
}

// Our built-in text estimate for one paragraph in the base style: 0.52 em a character,
// lines of the style's line height, wrapped at the available width when there is one.
function estimateText(n, available) {
  const style = n.style ?? {};
  const fontSize = style.fontSize ?? 16;
  const lineHeight = style.lineHeightUnit === 'px' ? style.lineHeight
    : style.lineHeightUnit === 'percent' ? (fontSize * style.lineHeight) / 100 : fontSize * (style.lineHeight ?? 1.2);
  const length = [...(n.characters ?? '')].length;
  const width = length * (fontSize * 0.52 + (style.letterSpacing ?? 0));
  if (available === null || available === undefined || Number.isNaN(available)) return { width, height: lineHeight };
  const perLine = Math.max(1, Math.floor(available / Math.max(width / Math.max(length, 1), 0.001)));
  return { width: available, height: Math.max(1, Math.ceil(Math.max(length, 1) / perLine)) * lineHeight };
}

// Builds the Yoga tree of one exported case; returns {root, byId} or a reason it cannot.
function buildYoga(nodes, rootId) {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const children = new Map();
  for (const n of nodes) if (n.parent && byId.has(n.parent)) (children.get(n.parent) ?? children.set(n.parent, []).get(n.parent)).push(n);
  const yogaNodes = new Map();
  let unsupported = null;

  const make = (n, parent) => {
    const y = Yoga.Node.create(config);
    yogaNodes.set(n.id, y);
    const child = { ...(n.layoutChild ?? {}) };
    if (n.type === 'text') {
      // A text that resizes counts as hugging (both axes for "width", the height for
      // "height") unless it fills; Yoga measures it with the same estimate as ours.
      if (n.autoResize === 'width' && child.widthMode !== 'fill') child.widthMode = 'hug';
      if ((n.autoResize === 'width' || n.autoResize === 'height') && child.heightMode !== 'fill') child.heightMode = 'hug';
      y.setMeasureFunc((width) => estimateText(n, n.autoResize === 'width' ? null : width));
    }
    const parentMain = parent ? mainAxisOf(parent.layout) : null;
    const kids = children.get(n.id) ?? [];
    const layout = n.layout && n.layout.mode !== 'none' ? n.layout : null;
    if (layout && layout.mode === 'grid') unsupported = 'grid layouts have no Yoga counterpart';
    if (!n.visible) y.setDisplay(Display.None);
    for (const [axis, size, mode] of [['x', n.width, child.widthMode], ['y', n.height, child.heightMode]]) {
      const set = axis === 'x' ? (v) => y.setWidth(v) : (v) => y.setHeight(v);
      if (!parent || mode === 'fixed' || mode === undefined || child.absolute || (mode === 'hug' && !layout && n.type !== 'text')) {
        set(size);
      } else if (mode === 'fill' && axis === parentMain) {
        y.setFlexGrow(Math.max(child.grow ?? 0, 1));
        y.setFlexShrink(1);
        y.setFlexBasis(0);
      } else if (mode === 'fill') {
        y.setAlignSelf(Align.Stretch);
      }
    }
    if (n.type === 'text' && child.widthMode === 'hug') y.setWidth('auto');
    if (n.type === 'text' && child.heightMode === 'hug') y.setHeight('auto');
    if (!parent && child.widthMode === 'hug') y.setWidth('auto');
    if (!parent && child.heightMode === 'hug') y.setHeight('auto');
    if (child.alignSelf && !(child.widthMode === 'fill' || child.heightMode === 'fill')) y.setAlignSelf(ALIGN[child.alignSelf] ?? Align.FlexStart);
    for (const [key, setter] of [['minWidth', 'setMinWidth'], ['maxWidth', 'setMaxWidth'], ['minHeight', 'setMinHeight'], ['maxHeight', 'setMaxHeight']]) {
      if (typeof child[key] === 'number') y[setter](child[key]);
    }
    if (child.absolute) {
      y.setPositionType(PositionType.Absolute);
      y.setPosition(Edge.Left, n.x);
      y.setPosition(Edge.Top, n.y);
    }
    if (layout) {
      const row = layout.mode === 'horizontal' || layout.mode === 'wrap';
      y.setFlexDirection(row ? FlexDirection.Row : FlexDirection.Column);
      if (layout.mode === 'wrap' || layout.mode === 'wrap-vertical') y.setFlexWrap(Wrap.Wrap);
      y.setGap(row ? Gutter.Column : Gutter.Row, layout.gap ?? 0);
      y.setGap(row ? Gutter.Row : Gutter.Column, layout.gapCross ?? 0);
      y.setPadding(Edge.Top, layout.paddingTop ?? 0);
      y.setPadding(Edge.Right, layout.paddingRight ?? 0);
      y.setPadding(Edge.Bottom, layout.paddingBottom ?? 0);
      y.setPadding(Edge.Left, layout.paddingLeft ?? 0);
      y.setAlignItems(ALIGN[layout.alignItems] ?? Align.FlexStart);
      y.setJustifyContent(JUSTIFY[layout.justifyContent] ?? Justify.FlexStart);
      y.setAlignContent(layout.alignContent === 'space-between' ? Align.SpaceBetween : Align.FlexStart);
    } else if (kids.length) {
      unsupported = 'children of a container without auto layout';
    }
    // Our reverse lays the children out last to first from the start edge; Yoga's
    // row-reverse also moves the start edge, so the children go in reversed instead.
    const ordered = layout?.reverse ? [...kids].reverse() : kids;
    ordered.forEach((k, i) => y.insertChild(make(k, n), i));
    return y;
  };
  const root = make(byId.get(rootId), null);
  return { root, yogaNodes, unsupported };
}

function compareCase(c) {
  const { root, yogaNodes, unsupported } = buildYoga(c.nodes, c.root);
  if (unsupported) return { skipped: unsupported };
  root.calculateLayout(undefined, undefined, Direction.LTR);
  const diffs = [];
  let boxes = 0;
  for (const n of c.nodes) {
    if (!n.visible) continue;
    const l = yogaNodes.get(n.id).getComputedLayout();
    const ours = c.ours[n.id];
    const pairs = n.id === c.root ? [['width', 2, l.width], ['height', 3, l.height]]
      : [['x', 0, l.left], ['y', 1, l.top], ['width', 2, l.width], ['height', 3, l.height]];
    boxes++;
    for (const [key, index, theirs] of pairs) {
      if (Math.abs(ours[index] - theirs) > 0.01) diffs.push(`${n.id}.${key} ours ${ours[index]} yoga ${+theirs.toFixed(4)}`);
    }
  }
  root.freeRecursive();
  return { boxes, diffs };
}

function timeLoop(step, minMs = 1000) {
  let runs = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < minMs || runs < 5) {
    step(runs++);
    elapsed = performance.now() - start;
  }
  return elapsed / runs;
}

const exported = JSON.parse(runBench(['--export']));
let unexplained = 0;
const yogaVersion = JSON.parse(readFileSync(new URL('./node_modules/yoga-layout/package.json', import.meta.url), 'utf8')).version;
console.log(`Box by box against Yoga ${yogaVersion} (ours: ${bench.endsWith('.js') ? 'wasm under Node' : 'native'}):`);
for (const c of exported.cases) {
  const result = compareCase(c);
  if (result.skipped) {
    console.log(`  skipped   ${c.name}: ${result.skipped}`);
  } else if (result.diffs.length === 0) {
    console.log(`  same      ${c.name} (${result.boxes} boxes)`);
  } else {
    const why = EXPLAINED[c.name];
    if (!why) unexplained++;
    console.log(`  differs   ${c.name} (${result.diffs.length} of ${result.boxes * 4} values): ${why ?? 'UNEXPLAINED'}`);
    for (const d of result.diffs.slice(0, 6)) console.log(`              ${d}`);
    if (result.diffs.length > 6) console.log(`              ... ${result.diffs.length - 6} more`);
  }
}

if (!flags.includes('--no-bench')) {
  const page = exported.cases.find((c) => c.bench);
  const { root, yogaNodes } = buildYoga(page.nodes, page.root);
  const nodes = page.nodes.length;
  root.calculateLayout(undefined, undefined, Direction.LTR);
  const yogaFull = timeLoop((i) => {
    root.setWidth(exported.pageWidth + (i % 2 ? 0 : 1));
    root.calculateLayout(undefined, undefined, Direction.LTR);
  });
  const leaf = yogaNodes.get(page.leaf);
  const yogaLeaf = timeLoop((i) => {
    leaf.setHeight(i % 2 ? 10 : 30);
    root.calculateLayout(undefined, undefined, Direction.LTR);
  });
  root.freeRecursive();

  const ours = JSON.parse(runBench(['--benchmark_format=json'])).benchmarks;
  const ms = (name) => {
    const b = ours.find((x) => x.name === name || x.name === `${name}/manual_time`);
    const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
    return b.real_time * scale;
  };
  const full = ms('fullSolve/4');
  console.log(`\nFull solve of the ${nodes}-node page (width changed, whole page laid out):`);
  console.log(`  kovra ${full.toFixed(3)} ms = ${(nodes / full).toFixed(0)} nodes/ms`);
  console.log(`  yoga  ${yogaFull.toFixed(3)} ms = ${(nodes / yogaFull).toFixed(0)} nodes/ms`);
  console.log(`  kovra / yoga throughput: ${(yogaFull / full).toFixed(2)}x`);
  console.log('\nSolve after one leaf changes height (dirty set from the transaction, incremental solve):');
  for (const [depth, label] of [[3, '1k'], [4, '10k'], [5, '100k']]) {
    const t = ms(`leafResize/${depth}`);
    console.log(`  ${label.padEnd(4)} kovra ${(t * 1000).toFixed(1)} us = 1/${(ms(`fullSolve/${depth}`) / t).toFixed(0)} of its full solve`);
  }
  console.log(`  10k  yoga  ${(yogaLeaf * 1000).toFixed(1)} us (setHeight + calculateLayout, for reference)`);
}

if (unexplained) {
  console.error(`\n${unexplained} case(s) differ without an explanation`);
  process.exit(1);
}
