// The rasterisers' page cases in Chromium.
import { openPage, usePages } from "./harness";
import { describeRasterisers, type PageRunner } from "./rasteriserSuite";

usePages();

describeRasterisers(
  async (): Promise<PageRunner> => {
    const { page } = await openPage({ path: "/__fixtures/rasterisers.html", scenario: null });
    await page.waitForSelector("body[data-ready='1']", { state: "attached" });
    return (fn, arg) => page.evaluate(fn as never, arg) as never;
  },
  { frameDecoder: true, name: "chromium" },
);
