import { defineConfig } from "vitest/config";

// Page tests: the built interface in Chromium, driven through playwright-core.
export default defineConfig({
  test: {
    include: ["test/pages/**/*.test.ts"],
    environment: "node",
    globalSetup: ["test/pages/globalSetup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
