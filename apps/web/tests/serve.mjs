// A static server for the web app: the page (apps/web), the built module (the build folder
// holding kovra-web.js and .wasm) and the samples (examples/) as one site on loopback.
//
//   node serve.mjs <module-dir> [port]          serves until stopped (port 0: any free port)
//
// A path is looked up in each folder in turn: the page's files, then the module's;
// /examples/... comes from the repository's examples folder.

import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".kov": "application/octet-stream",
  ".png": "image/png",
};

function lookUp(folders, urlPath) {
  for (const [prefix, folder] of folders) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = path.resolve(folder, "." + urlPath.slice(prefix.length - 1));
    if (!file.startsWith(folder + path.sep)) continue;  // no way out of the folder
    if (fs.existsSync(file) && fs.statSync(file).isFile()) return file;
  }
  return null;
}

/// Starts the server; resolves to {url, close()}. extraFolders: more [prefix, folder] pairs,
/// looked up first.
export function serveSite(moduleDir, port = 0, extraFolders = []) {
  const webDir = path.resolve(here, "..");
  const folders = [
    ...extraFolders.map(([prefix, folder]) => [prefix, path.resolve(folder)]),
    ["/examples/", path.resolve(here, "../../../examples")],
    ["/", webDir],
    ["/", path.resolve(moduleDir)],
  ];
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = lookUp(folders, urlPath === "/" ? "/index.html" : urlPath);
    if (!file && urlPath === "/favicon.ico") {
      response.writeHead(204).end();  // the app has no icon; browsers ask anyway
      return;
    }
    if (!file) {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    response.writeHead(200, {
      "content-type": TYPES[path.extname(file)] ?? "application/octet-stream",
      "cache-control": "no-store",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!process.argv[2]) {
    console.error("usage: node serve.mjs <module-dir> [port]");
    process.exit(2);
  }
  const site = await serveSite(process.argv[2], Number(process.argv[3] ?? 8080));
  console.log(`serving ${site.url}/`);
}
