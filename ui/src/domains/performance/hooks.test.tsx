import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";

let page: Rendered | undefined;

freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

async function mountPerformance() {
  const { render } = await import("../../testing/render");
  const hooks = await import("./hooks");
  const seen: { current?: ReturnType<typeof hooks.usePerformance>; cores?: number | null } = {};
  function Probe() {
    seen.current = hooks.usePerformance();
    seen.cores = hooks.useCoreCount();
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("fills a partial record with the defaults, shows a change at once and then follows the event", async () => {
  const standIn = installStandInCore({
    state: { performance: { cpuLimit: "75" }, cpuCores: 12 },
    // The core refuses the write; the next event says what stays.
    refuse: { set_performance_config: "Erro ao salvar config: somente leitura" },
  });
  const seen = await mountPerformance();
  const { settle } = await import("../../testing/render");
  expect(seen.current!.config).toMatchObject({ render: "low", merge: "high", cpuLimit: "75", speedLimit: "none" });
  expect(seen.cores).toBe(12);

  let refusal: unknown;
  await settle(() => seen.current!.setConfig({ ...seen.current!.config, render: "high" }).catch((error: unknown) => (refusal = error)));
  expect(refusal).toBe("Erro ao salvar config: somente leitura");
  expect(seen.current!.config.render).toBe("high");
  await settle(() => standIn.fire("performance://changed", { ...standIn.state.performance }));
  expect(seen.current!.config.render).toBe("low");
});

it("falls back to the browser's processor count when the core gives none", async () => {
  vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(6);
  installStandInCore({ state: { cpuCores: 0 } });
  const seen = await mountPerformance();
  expect(seen.cores).toBe(6);
});
