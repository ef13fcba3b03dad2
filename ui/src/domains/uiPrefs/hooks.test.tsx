import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";

let page: Rendered | undefined;

beforeEach(() => vi.resetModules());
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.useRealTimers();
});

async function mountPrefs() {
  const { render } = await import("../../testing/render");
  const hooks = await import("./hooks");
  const seen: { current?: ReturnType<typeof hooks.useUiPrefs>; persist?: (volume: number, muted: boolean) => void } = {};
  function Probe() {
    seen.current = hooks.useUiPrefs();
    seen.persist = hooks.useVolumePersist();
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("sends the whole record and shows it only when the core's event returns", async () => {
  const standIn = installStandInCore({
    state: { uiPrefs: { ...(await import("./model")).defaultUiPrefs(), downloadLink: "x" } },
    // The core stores the record; its change event comes later.
    handlers: {
      set_ui_prefs: ({ uiPrefs }, core) => {
        core.state.uiPrefs = uiPrefs as typeof core.state.uiPrefs;
        return null;
      },
    },
  });
  const seen = await mountPrefs();
  const { settle } = await import("../../testing/render");
  expect(seen.current!.loaded).toBe(true);
  expect(seen.current!.prefs.downloadLink).toBe("x");

  await settle(() => seen.current!.setUiPrefs({ ...seen.current!.prefs, downloadLink: "y" }));
  expect(seen.current!.prefs.downloadLink).toBe("x");
  const sent = standIn.log.filter((entry) => entry.name === "set_ui_prefs").map((entry) => entry.args as { uiPrefs: object });
  expect(Object.keys(sent[0]!.uiPrefs)).toContain("libraryFilter");
  await settle(() => standIn.fire("ui-prefs://changed", standIn.state.uiPrefs));
  expect(seen.current!.prefs.downloadLink).toBe("y");
});

it("stores the last volume 400 ms after the last change, only when asked to", async () => {
  const standIn = installStandInCore();
  const seen = await mountPrefs();
  const { settle } = await import("../../testing/render");
  vi.useFakeTimers();
  seen.persist!(0.3, false);
  seen.persist!(0.6, false);
  await vi.advanceTimersByTimeAsync(399);
  expect(standIn.invoked()).not.toContain("set_ui_prefs");
  await vi.advanceTimersByTimeAsync(1);
  vi.useRealTimers();
  await settle();
  expect(standIn.state.uiPrefs.listPreviewVolume).toBe(0.6);

  await settle(() => seen.current!.setUiPrefs({ ...seen.current!.prefs, saveListPreviewVolume: false }));
  vi.useFakeTimers();
  seen.persist!(0.1, false);
  await vi.advanceTimersByTimeAsync(1000);
  expect(standIn.state.uiPrefs.listPreviewVolume).toBe(0.6);
});

it("keeps the defaults when the read is refused and applies changes locally outside the shell", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  installStandInCore({ refuse: { get_ui_prefs: "Erro ao ler" } });
  let seen = await mountPrefs();
  expect(seen.current!.loaded).toBe(true);
  expect(seen.current!.prefs.cutMarkStartKey).toBe("i");
  expect(error).toHaveBeenCalledWith("get_ui_prefs failed", "Erro ao ler");
  page?.unmount();
  page = undefined;
  removeCore();

  vi.resetModules();
  seen = await mountPrefs();
  const { settle } = await import("../../testing/render");
  await settle(() => seen.current!.setUiPrefs({ ...seen.current!.prefs, cutMarkStartKey: "j" }));
  expect(seen.current!.prefs.cutMarkStartKey).toBe("j");
});
