// Builds the interface as it ships and the stand-in core as a script of its
// own, then serves both from 127.0.0.1 the way the shell's scheme serves the
// embedded table.
import { createServer, type Server } from "node:http";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import { build } from "vite";

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
    standInScript: string;
    outputDir: string;
  }
}

const ui = fileURLToPath(new URL("../..", import.meta.url));

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serve(root: string): Promise<{ server: Server; url: string }> {
  const server = createServer((request, response) => {
    let path = decodeURIComponent((request.url ?? "/").split("?")[0]!);
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    const found = file.startsWith(root) && existsSync(file) && statSync(file).isFile();
    const served = found ? file : join(root, "404.html");
    response.writeHead(found ? 200 : 404, { "Content-Type": TYPES[extname(served)] ?? "application/octet-stream" });
    response.end(readFileSync(served));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      resolve({ server, url: `http://127.0.0.1:${port}` });
    });
  });
}

export default async function setup(project: TestProject) {
  const work = mkdtempSync(join(tmpdir(), "qv-pages-"));
  const site = join(work, "site");
  const standIn = join(work, "stand-in");
  await build({ root: ui, configFile: join(ui, "vite.config.ts"), logLevel: "warn", build: { outDir: site, emptyOutDir: true } });
  await build({
    root: ui,
    configFile: false,
    logLevel: "warn",
    build: {
      outDir: standIn,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(ui, "src/testing/browser.ts"), formats: ["iife"], name: "QvStandIn", fileName: () => "stand-in.js" },
    },
  });
  const { server, url } = await serve(site);
  project.provide("baseUrl", url);
  project.provide("standInScript", readFileSync(join(standIn, "stand-in.js"), "utf8"));
  project.provide("outputDir", join(ui, "test-output", "pages"));
  return async () => {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    rmSync(work, { recursive: true, force: true });
  };
}
