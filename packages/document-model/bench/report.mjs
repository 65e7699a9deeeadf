// Prints the figures docs/architecture.md quotes, from benchmark JSON output (Google
// Benchmark or tools/benchmark-lite: both write the same shape).
//
//   node bench/report.mjs [label=]results.json ...
//   node bench/report.mjs                      # every build/bench/results/*.json
//
// Files with the same label are pooled and every figure is the median over all runs of
// that benchmark: the repetitions inside one file (--benchmark_repetitions) and one
// file per run alike (benchmark-lite has no repetitions). A file without a label is
// "wasm" when benchmark-lite wrote it and "native" otherwise. Labels become columns of
// the store table; the representation table is printed once per label that has it.
// Figures a file does not have print as "-".

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

function resultFiles(args) {
  if (args.length > 0) {
    return args.map((arg) => {
      const match = /^([^=/]+)=(.+)$/.exec(arg);
      return match ? { label: match[1], file: match[2] } : { label: null, file: arg };
    });
  }
  const folder = path.resolve(here, "../../../build/bench/results");
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder)
    .filter((name) => name.endsWith(".json"))
    .sort()
    .map((name) => ({ label: null, file: path.join(folder, name) }));
}

// Google Benchmark appends settings to the names of some runs ("/iterations:1").
function baseName(name) {
  return name.replace(/\/(iterations|repeats|min_time|threads):[^/]+/g, "").replace(/\/(real|manual)_time$/, "");
}

const SECONDS_PER_UNIT = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };

function load(files) {
  const labels = new Map();  // label -> { runs: Map<name, entry[]>, contexts: [] }
  for (const { label: given, file } of files) {
    const data = JSON.parse(fs.readFileSync(file, "utf8"));
    const library = data.context?.library === "benchmark-lite" ? "wasm" : "native";
    const label = given ?? library;
    if (!labels.has(label)) labels.set(label, { runs: new Map(), contexts: [] });
    const group = labels.get(label);
    group.contexts.push(data.context ?? {});
    for (const entry of data.benchmarks ?? []) {
      if (entry.run_type === "aggregate" || entry.error_occurred) continue;
      const name = baseName(entry.run_name ?? entry.name);
      if (!group.runs.has(name)) group.runs.set(name, []);
      group.runs.get(name).push(entry);
    }
  }
  return labels;
}

function median(values) {
  const sorted = values.filter((v) => typeof v === "number" && Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return undefined;
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The median of one field over every run of a benchmark; "seconds" is the time per iteration.
function figure(group, name, field) {
  const runs = group.runs.get(name);
  if (!runs) return undefined;
  if (field === "seconds") return median(runs.map((r) => r.real_time * (SECONDS_PER_UNIT[r.time_unit] ?? 1e-9)));
  return median(runs.map((r) => r[field]));
}

function runCount(group, name) {
  return group.runs.get(name)?.length ?? 0;
}

function ratio(a, b) {
  return a === undefined || b === undefined || b === 0 ? undefined : a / b;
}

function rate(value) {
  if (value === undefined) return "-";
  if (value >= 1e9) return `${(value / 1e9).toPrecision(3)}G`;
  if (value >= 1e6) return `${(value / 1e6).toPrecision(3)}M`;
  if (value >= 1e3) return `${(value / 1e3).toPrecision(3)}k`;
  return value.toPrecision(3);
}

const times = (value) => (value === undefined ? "-" : `${value.toFixed(2)}x`);
const bytes = (value) => (value === undefined ? "-" : `${Math.round(value)}`);
const micros = (value) => (value === undefined ? "-" : `${(value * 1e6).toFixed(2)} us`);
const count = (value) => (value === undefined ? "?" : Math.round(value).toLocaleString("en-US"));

function table(rows) {
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => String(row[column]).length)));
  return rows
    .map((row) =>
      row.map((cell, column) => (column === 0 ? String(cell).padEnd(widths[column]) : String(cell).padStart(widths[column]))).join("  "),
    )
    .join("\n");
}

function machine(label, group) {
  const context = group.contexts.find((c) => c.host_name) ?? group.contexts[0] ?? {};
  const parts = [];
  if (context.host_name) parts.push(`${context.num_cpus} CPUs at ${context.mhz_per_cpu} MHz`);
  if (context.load_avg) parts.push(`load ${context.load_avg.map((l) => l.toFixed(1)).join(" ")}`);
  if (context.date) parts.push(context.date);
  parts.push(context.library ?? `Google Benchmark (${context.library_build_type ?? "?"} library)`);
  return `${label}: ${parts.join(", ")}; ${group.contexts.length} file(s)`;
}

function storeTable(labels) {
  const groups = [...labels.entries()].filter(([, group]) => group.runs.has("BM_DocumentBuild") || group.runs.has("BM_DocumentMemory"));
  if (groups.length === 0) return null;
  const column = (compute) => groups.map(([, group]) => compute(group));
  const small = (group) => figure(group, "BM_NotifyOneSet/0", "nodes");
  const large = (group) => figure(group, "BM_NotifyOneSet/10", "nodes");
  const rows = [
    ["Document store", ...groups.map(([label]) => label)],
    ["runs per figure (median of)", ...column((g) => runCount(g, "BM_DocumentBuild"))],
    ["build: document / baseline map", ...column((g) => times(ratio(figure(g, "BM_DocumentBuild", "items_per_second"), figure(g, "BM_BaselineBuild", "items_per_second"))))],
    ["  document build, nodes/s", ...column((g) => rate(figure(g, "BM_DocumentBuild", "items_per_second")))],
    ["set batch / baseline assign", ...column((g) => times(ratio(figure(g, "BM_DocumentSetBatch", "items_per_second"), figure(g, "BM_BaselineAssign", "items_per_second"))))],
    ["  set batch, sets/s", ...column((g) => rate(figure(g, "BM_DocumentSetBatch", "items_per_second")))],
    ["bytes per node: document", ...column((g) => bytes(figure(g, "BM_DocumentMemory", "bytes_per_node")))],
    ["bytes per node: baseline map", ...column((g) => bytes(figure(g, "BM_DocumentMemory", "baseline_bytes_per_node")))],
    ["notify one set, small document", ...column((g) => `${micros(figure(g, "BM_NotifyOneSet/0", "seconds"))} (${count(small(g))} nodes)`)],
    ["notify one set, large document", ...column((g) => `${micros(figure(g, "BM_NotifyOneSet/10", "seconds"))} (${count(large(g))} nodes)`)],
    ["notify: large / small", ...column((g) => times(ratio(figure(g, "BM_NotifyOneSet/10", "seconds"), figure(g, "BM_NotifyOneSet/0", "seconds"))))],
  ];
  return table(rows);
}

const REPRESENTATIONS = [
  ["Table", "FieldTable over shared defaults"],
  ["Record", "full kovra::Record per node"],
  ["Json", "full nlohmann::json per node"],
];

function representationTable(label, group) {
  if (!group.runs.has("BM_TableBuild")) return null;
  const rows = [[`Representation (${label})`, "build nodes/s", "bytes/node", "after read", "reads/s", "writes/s", "copies/s", "copy+edit/s"]];
  for (const [key, description] of REPRESENTATIONS) {
    rows.push([
      `${key}: ${description}`,
      rate(figure(group, `BM_${key}Build`, "items_per_second")),
      bytes(figure(group, `BM_${key}Memory`, "bytes_per_node")),
      bytes(figure(group, `BM_${key}Memory`, "bytes_per_node_after_read")),
      rate(figure(group, `BM_${key}Read`, "items_per_second")),
      rate(figure(group, `BM_${key}Write`, "items_per_second")),
      rate(figure(group, `BM_${key}Copy`, "items_per_second")),
      rate(figure(group, `BM_${key}CopyEdit`, "items_per_second")),
    ]);
  }
  if (group.runs.has("BM_TableByNameRead")) {
    rows.push([
      "Table, fields by name",
      "", "", "",
      rate(figure(group, "BM_TableByNameRead", "items_per_second")),
      rate(figure(group, "BM_TableByNameWrite", "items_per_second")),
      "", "",
    ]);
  }
  // How many times better Table is: rates divided, bytes the other way round.
  for (const [key] of REPRESENTATIONS.slice(1)) {
    const faster = (bench) => times(ratio(figure(group, `BM_Table${bench}`, "items_per_second"), figure(group, `BM_${key}${bench}`, "items_per_second")));
    const smaller = (field) => times(ratio(figure(group, `BM_${key}Memory`, field), figure(group, "BM_TableMemory", field)));
    rows.push([
      `Table advantage over ${key}`,
      faster("Build"),
      smaller("bytes_per_node"),
      smaller("bytes_per_node_after_read"),
      faster("Read"),
      faster("Write"),
      faster("Copy"),
      faster("CopyEdit"),
    ]);
  }
  return `${table(rows)}\n(runs per figure: ${runCount(group, "BM_TableBuild")})`;
}

const files = resultFiles(process.argv.slice(2));
if (files.length === 0) {
  console.error("usage: node bench/report.mjs [label=]results.json ...");
  process.exit(2);
}
const labels = load(files);
const sections = [];
const store = storeTable(labels);
if (store) sections.push(store);
for (const [label, group] of labels) {
  const representation = representationTable(label, group);
  if (representation) sections.push(representation);
}
sections.push([...labels].map(([label, group]) => machine(label, group)).join("\n"));
console.log(sections.join("\n\n"));
