import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";

let page: Rendered | undefined;
beforeAll(async () => {
  const { i18n } = await import("../../i18n");
  await i18n.changeLanguage("pt");
});
beforeEach(() => vi.resetModules());
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
});
afterAll(() => window.localStorage.clear());

const recording = (extra: Partial<LibraryItem> = {}): LibraryItem => ({ id: "rec", title: "Live", type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", ...extra });

async function mountPanel(standIn: StandIn, vodDuration: number | null = null) {
  const { render } = await import("../../testing/render");
  const { i18n } = await import("../../i18n");
  const { LiveClipPanel } = await import("./LiveClipPanel");
  page = await render(
    <I18nextProvider i18n={i18n}>
      <LiveClipPanel recordingId="rec" recordingTitle="Live" playUrl={null} vodDuration={vodDuration} mounted onAfterSubmit={() => {}} />
    </I18nextProvider>,
  );
  return standIn;
}

const clipTimes = () => [...document.querySelectorAll("[data-testid=live-clip]")].map((row) => [...row.querySelectorAll("input")].slice(1).map((input) => input.value));
const button = (text: string) => [...document.querySelectorAll("button")].find((node) => node.textContent?.trim().startsWith(text))!;

it("opens a live recording at 100 s with a clip that follows the edge until edited", async () => {
  const standIn = installStandInCore({ state: { library: [recording()] } });
  await mountPanel(standIn);
  const { settle } = await import("../../testing/render");
  await settle(() => standIn.fire("library://recording-progress", { id: "rec", elapsedSeconds: 100 }));
  expect(clipTimes()).toEqual([["00:01:20", "00:01:40"]]);
  await settle(() => standIn.fire("library://recording-progress", { id: "rec", elapsedSeconds: 110 }));
  expect(clipTimes()).toEqual([["00:01:28", "00:01:50"]]);
});

it("adds a clip at the play head pulled back to the end, and names a bad clip before cutting anything", async () => {
  const standIn = installStandInCore({ state: { library: [recording({ status: "complete" })] } });
  await mountPanel(standIn, 60);
  const { settle } = await import("../../testing/render");
  expect(clipTimes()).toEqual([["00:00:00", "00:01:00"]]);
  await settle(() => button("Adicionar clipe").click());
  expect(clipTimes()[0]).toEqual(["00:00:00", "00:00:06"]);
  const second = document.querySelectorAll("[data-testid=live-clip]")[1]!.querySelectorAll("input")[2]!;
  await settle(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(second, "");
    second.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle(() => button("Extrair").click());
  expect(document.querySelector("[data-testid=live-clip-error]")?.textContent).toBe("Clipe 2 — Marque início e fim na timeline.");
  expect(standIn.invoked()).not.toContain("extract_live_clip");
});
