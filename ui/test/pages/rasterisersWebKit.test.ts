// The rasterisers' page cases in WebKitGTK, the app's own web view, driven
// through WebKitWebDriver; skipped where there is no display to open it on.
import { afterEach, describe, inject } from "vitest";
import { describeRasterisers, type PageRunner } from "./rasteriserSuite";
import { openWebKit, webkitAvailable, type WebKitPage } from "./webkit";

const opened: WebKitPage[] = [];
afterEach(async () => {
  for (const page of opened.splice(0)) await page.close();
});

describe.runIf(webkitAvailable())("in WebKitGTK", () => {
  describeRasterisers(async (): Promise<PageRunner> => {
    const page = await openWebKit();
    opened.push(page);
    await page.goto(`${inject("baseUrl")}/__fixtures/rasterisers.html`);
    for (let i = 0; i < 300 && !(await page.run(() => document.body?.dataset.ready === "1", undefined)); i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return (fn, arg) => page.run(fn, arg as never);
  }, { name: "webkit" });
});
