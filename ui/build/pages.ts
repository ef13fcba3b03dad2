import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";
import { OS_MARKER_SCRIPT, THEME_PRESET_SCRIPT } from "../src/core/preflight.ts";

// HTML entry points, relative to the ui folder. Their output paths are the
// same, so the desktop shell can map a request path straight to a file.
export const PAGE_INPUTS = {
  main: "index.html",
  "live-clip": "live-clip/index.html",
  moments: "moments/index.html",
  "not-found": "404.html",
} as const;

// The not-found page is also served under these paths; the copies keep
// absolute asset URLs, so they work from any folder depth.
const NOT_FOUND_COPIES = ["404/index.html", "_not-found/index.html"];

const PREFLIGHT_MARKER = "<!-- preflight -->";

export function pagesPlugin(): Plugin {
  let outDir = "dist";
  return {
    name: "quorvanto-pages",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    transformIndexHtml: {
      order: "pre",
      handler(html, ctx) {
        // A page without the marker would paint before theme and platform
        // are known; fail the build instead of shipping that.
        if (!html.includes(PREFLIGHT_MARKER)) {
          throw new Error(`${ctx.path}: missing ${PREFLIGHT_MARKER} in <head>`);
        }
        const scripts = [OS_MARKER_SCRIPT, THEME_PRESET_SCRIPT]
          .map((source) => `<script>${source}</script>`)
          .join("\n    ");
        return html.replace(PREFLIGHT_MARKER, scripts);
      },
    },
    writeBundle() {
      const notFound = join(outDir, PAGE_INPUTS["not-found"]);
      for (const copy of NOT_FOUND_COPIES) {
        const target = join(outDir, copy);
        mkdirSync(dirname(target), { recursive: true });
        copyFileSync(notFound, target);
      }
      const expected = [...Object.values(PAGE_INPUTS), ...NOT_FOUND_COPIES];
      for (const page of expected) {
        const file = join(outDir, page);
        if (!existsSync(file) || !readFileSync(file, "utf8").includes('lang="pt-BR"')) {
          throw new Error(`build output is missing page ${page}`);
        }
      }
    },
  };
}
