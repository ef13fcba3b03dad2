import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { captionFontsPlugin } from "./build/fonts.ts";
import { PAGE_INPUTS, pagesPlugin } from "./build/pages.ts";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  // Pages are served from the root of the shell's custom scheme, and the
  // not-found copies sit one folder down: absolute asset URLs work for all.
  base: "/",
  plugins: [pagesPlugin(), captionFontsPlugin()],
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The whole interface ships inside the binary; no source maps.
    sourcemap: false,
    // The HLS playback library is one large chunk, loaded only when a player needs it.
    chunkSizeWarningLimit: 650,
    rolldownOptions: {
      // "use client" markers of React libraries mean nothing in a page bundle.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
      input: Object.fromEntries(
        Object.entries(PAGE_INPUTS).map(([name, page]) => [name, fileURLToPath(new URL(page, import.meta.url))]),
      ),
      output: {
        // Stable chunk names: React apart from our code, and the code that
        // several pages share in one "common" chunk. The HLS playback library
        // stays apart: the player loads it only when it plays HLS.
        codeSplitting: {
          groups: [
            { name: "hls", test: /node_modules[\\/]hls\.js[\\/]/, priority: 3 },
            { name: "vendor", test: /node_modules/, priority: 2 },
            { name: "common", minShareCount: 2, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/jsdomShims.ts"],
    restoreMocks: true,
    // Page-level tests import the whole shell afresh; leave room for a busy machine.
    testTimeout: 60_000,
  },
});
