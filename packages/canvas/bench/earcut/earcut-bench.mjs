// Tessellates each polygon of a JSON file with earcut and prints one JSON line per polygon:
// {"name", "triangles", "nsPerRun"}. Input: [{"name", "rings": [[[x, y], ...], ...]}, ...],
// the first ring the outer boundary, the others holes. Usage: node earcut-bench.mjs FILE
import { readFileSync } from "node:fs";
import earcut, { flatten } from "earcut";

const polygons = JSON.parse(readFileSync(process.argv[2], "utf8"));
for (const { name, rings } of polygons) {
  const { vertices, holes, dimensions } = flatten(rings);
  const triangles = earcut(vertices, holes, dimensions).length / 3;
  // Warm up the JIT, then run for at least 0.5 s.
  for (let i = 0; i < 20; ++i) earcut(vertices, holes, dimensions);
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 500_000_000n || runs < 5) {
    earcut(vertices, holes, dimensions);
    ++runs;
    elapsed = process.hrtime.bigint() - start;
  }
  console.log(JSON.stringify({ name, triangles, nsPerRun: Number(elapsed) / runs }));
}
