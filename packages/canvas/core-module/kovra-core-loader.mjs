// Loads the geometry core module (kovra-core.wasm) for JavaScript callers: from an
// already compiled WebAssembly.Module, a pending or completed fetch Response (or a
// promise of one), or the file's bytes. The module is instantiated with no imports;
// a module without one of the seven exports is refused, naming the first missing one
// (a sign of an outdated build).

export const CORE_EXPORTS = ['memory', 'reset', 'alloc', 'simplify_path', 'boolean_op', 'tessellate', 'stroke_polyline'];

async function compile(source) {
  const value = await source;
  if (value instanceof WebAssembly.Module) return value;
  if (typeof Response !== 'undefined' && value instanceof Response) {
    return WebAssembly.compile(await value.arrayBuffer());
  }
  return WebAssembly.compile(value);
}

export async function loadCoreExports(source) {
  const instance = await WebAssembly.instantiate(await compile(source), {});
  for (const name of CORE_EXPORTS) {
    if (!(name in instance.exports)) throw new Error(`kovra-core: the module lacks the export ${name}`);
  }
  return instance.exports;
}
