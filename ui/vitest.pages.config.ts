import { defineConfig } from "vitest/config";

// Page tests: the built interface in Chromium, driven through playwright-core.
export default defineConfig({
  test: {
    include: ["test/pages/**/*.test.ts"],
    environment: "node",
    globalSetup: ["test/pages/globalSetup.ts"],
    // Each test file drives its own Chromium: a few at a time keeps a small or busy machine in time.
    maxWorkers: 2,
    testTimeout: 90_000,
    hookTimeout: 120_000,
  },
});
