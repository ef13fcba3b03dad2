// What the interface's Node benchmarks share: its TypeScript sources bundled into one module for plain Node,
// and the best time of a few rounds.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");

/** `exports`: [names, path below ui/] pairs; answers the bundled module with those names. */
export async function importUiSources(exports) {
  const { rolldown } = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("rolldown")).href);
  const work = mkdtempSync(join(tmpdir(), "qv-ui-bench-"));
  try {
    const entry = join(work, "entry.ts");
    writeFileSync(
      entry,
      exports.map(([names, path]) => `export { ${names.join(", ")} } from ${JSON.stringify(join(ui, path))};\n`).join(""),
    );
    const bundle = await rolldown({ input: entry, logLevel: "silent", platform: "browser" });
    const { output } = await bundle.generate({ format: "esm" });
    const file = join(work, "bundle.mjs");
    writeFileSync(file, output[0].code);
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/** Milliseconds of the fastest of `rounds` runs. */
export function bestOf(rounds, run) {
  let best = Infinity;
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    run();
    best = Math.min(best, performance.now() - start);
  }
  return best;
}
