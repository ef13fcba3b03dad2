import { I18nextProvider } from "react-i18next";
import { expect, it, vi } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import { jsdomLayout, standInCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore, type Scenario, type StandIn } from "../../testing/standInCore";

let page: Rendered | undefined;
standInCoreHooks(() => {
  page?.unmount();
  page = undefined;
}, jsdomLayout);

const recording = (extra: Partial<LibraryItem> = {}): LibraryItem => ({ id: "rec", title: "Live", type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", ...extra });

async function mountPanel(scenario: Scenario, vodDuration: number | null = null, onAfterSubmit: () => void = () => {}) {
  const standIn = installStandInCore(scenario);
  const { render } = await import("../../testing/render");
  const { i18n } = await import("../../i18n");
  const { LiveClipPanel } = await import("./LiveClipPanel");
  page = await render(
    <I18nextProvider i18n={i18n}>
      <LiveClipPanel recordingId="rec" recordingTitle="Live" playUrl={null} vodDuration={vodDuration} mounted onAfterSubmit={onAfterSubmit} />
    </I18nextProvider>,
  );
  return standIn;
}

const settle = async (change: () => unknown = () => {}) => (await import("../../testing/render")).settle(change);
const rows = () => [...document.querySelectorAll<HTMLElement>("[data-testid=live-clip-panel] [data-clip-id]")];
const selectedTimes = () => [...document.querySelectorAll<HTMLInputElement>(".clip-row-selected .clip-row-times input")].map((input) => input.value);
const extractButton = () => document.querySelector<HTMLButtonElement>("[data-testid=live-clip-extract]")!;
const button = (text: string, root: ParentNode = document) => [...root.querySelectorAll("button")].find((node) => node.textContent?.trim().startsWith(text))!;
const calls = (standIn: StandIn, name: string) => standIn.log.filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);
const press = (key: string, extra: KeyboardEventInit = {}) => settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...extra })));
const typeValue = (input: HTMLInputElement, value: string) =>
  settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });

it("opens a live recording at 100 s with a clip that follows the edge until edited", async () => {
  const standIn = await mountPanel({ state: { library: [recording()] } });
  await settle(() => standIn.fire("library://recording-progress", { id: "rec", elapsedSeconds: 100 }));
  expect(selectedTimes()).toEqual(["00:01:20", "00:01:40"]);
  await settle(() => standIn.fire("library://recording-progress", { id: "rec", elapsedSeconds: 110 }));
  expect(selectedTimes()).toEqual(["00:01:28", "00:01:50"]);
  await typeValue(document.querySelector<HTMLInputElement>(".clip-row-times input")!, "00:01:00");
  await settle(() => standIn.fire("library://recording-progress", { id: "rec", elapsedSeconds: 120 }));
  expect(selectedTimes()).toEqual(["00:01:00", "00:01:50"]);
});

it("adds a clip at the play head pulled back to the end, and names a bad clip before cutting anything", async () => {
  const standIn = await mountPanel({ state: { library: [recording({ status: "complete" })] } }, 60);
  expect(selectedTimes()).toEqual(["00:00:00", "00:01:00"]);
  await settle(() => button("Adicionar clipe").click());
  expect(rows()).toHaveLength(2);
  expect(selectedTimes()).toEqual(["00:00:00", "00:00:06"]);
  await settle(() => rows()[1]!.click());
  await typeValue(document.querySelector<HTMLInputElement>(".clip-row-times input")!, "");
  await settle(() => extractButton().click());
  expect(document.querySelector("[data-testid=live-clip-error]")?.textContent).toBe("Clipe 2 — Marque início e fim na timeline.");
  expect(standIn.invoked()).not.toContain("extract_live_clip");
});

it("adds and deletes clips with the cut keys, and keeps the panel open on Shift with the profile on each clip", async () => {
  const closed = vi.fn();
  const made: string[] = [];
  const standIn = await mountPanel(
    {
      state: { library: [recording({ status: "complete", automation: { extract: "prof-1", end: null, overrides: null, batch: null } })] },
      handlers: {
        extract_live_clip: () => {
          made.push(`clip-${made.length + 1}`);
          return made[made.length - 1];
        },
        set_item_automation: () => null,
      },
    },
    60,
    closed,
  );
  await press("c");
  expect(rows()).toHaveLength(2);
  await press("Delete");
  expect(rows()).toHaveLength(1);
  // A key typed into a field is the field's.
  await settle(() => document.querySelector<HTMLInputElement>(".clip-row-times input")!.dispatchEvent(new KeyboardEvent("keydown", { key: "c", bubbles: true })));
  expect(rows()).toHaveLength(1);

  await settle(() => extractButton().dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true })));
  expect(calls(standIn, "extract_live_clip")).toEqual([{ payload: { recordingId: "rec", title: expect.any(String), startSeconds: 0, endSeconds: 60, targetDuration: null } }]);
  expect(calls(standIn, "set_item_automation")).toEqual([{ id: "clip-1", extract: null, end: "prof-1", overrides: null, batch: null }]);
  expect(closed).not.toHaveBeenCalled();
  expect(rows()).toHaveLength(1);

  await settle(() => extractButton().click());
  expect(closed).toHaveBeenCalledTimes(1);
});

it("marks now on the recording and on the running co-lives, counting only those that took it", async () => {
  const { toast } = await import("sonner");
  const success = vi.spyOn(toast, "success").mockImplementation(() => "");
  const library = [
    recording({ sourceUrl: "https://www.twitch.tv/gaules", coExtractIds: ["co-a", "co-b", "co-off"] }),
    recording({ id: "co-a", title: "A" }),
    recording({ id: "co-b", title: "B" }),
    recording({ id: "co-off", title: "Off", status: "complete" }),
  ];
  const standIn = await mountPanel({
    state: { library },
    handlers: {
      add_recording_marker: ({ id, args }) => {
        if (id === "co-b") throw "falhou";
        return { id: `m-${String(id)}`, ...(args as object) };
      },
    },
  });
  for (const [id, elapsedSeconds] of [["rec", 100], ["co-a", 40], ["co-b", 70]] as const) await settle(() => standIn.fire("library://recording-progress", { id, elapsedSeconds }));
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await settle(() => document.querySelector<HTMLElement>("[data-testid=live-clip-mark]")!.click());
  const dialog = document.querySelector("[data-testid=command-config-modal]")!;
  await settle(() => button("No programa", dialog).click());
  await settle(() => button("Marcar agora", dialog).click());
  const marks = calls(standIn, "add_recording_marker");
  expect(marks.map((call) => [call.id, (call.args as { atSeconds: number }).atSeconds])).toEqual([
    ["rec", 100],
    ["co-a", 40],
    ["co-b", 70],
  ]);
  expect(marks[0]!.args).toEqual({ channel: "twitch:gaules", nick: "", text: "", atSeconds: 100 });
  expect(success).toHaveBeenCalledWith("Marcação adicionada", { description: "+1 em outras lives" });
});

it("shows the detect switch, opens the highlights on the first moment and marks it seen", async () => {
  const moments = [
    { id: "m1", t: 20, from: 10, to: 30, value: 9, peakAt: 20, recommendedStart: 12, baseline: 1, seen: false },
    { id: "m2", t: 50, from: 40, to: 60, value: 9, peakAt: 50, recommendedStart: 42, baseline: 1, seen: true },
  ];
  const standIn = await mountPanel({
    state: {
      library: [recording({ chatChannels: ["twitch:gaules"] })],
      momentCounts: { rec: { total: 2, unseen: 1 } },
      chatRecords: { rec: [9, 10, 31].map((t) => ({ kind: "msg", platform: "twitch", t, ts: t, id: `c${t}`, nick: "v", name: "V", color: "", badges: [], text: `aos ${t} s`, parts: [] })) },
    },
    handlers: { get_chat_detect: () => true, set_chat_detect: () => null, list_detected_moments: () => moments, mark_detected_seen: () => null },
  });
  expect(document.querySelector("[data-testid=highlights-unseen]")).not.toBeNull();
  await settle(() => button("Ver destaques").click());
  const dialog = document.querySelector("[data-testid=live-clip-highlights-dialog]")!;
  expect(dialog.textContent).toContain("Os melhores trechos de Live, achados sozinhos.");
  expect(document.querySelector("[data-testid=moments-tab]")?.getAttribute("data-moment")).toBe("m1");
  expect(calls(standIn, "mark_detected_seen")).toEqual([{ itemId: "rec", momentIds: ["m1"] }]);
  expect(calls(standIn, "read_chat_records")).toEqual([{ recordingId: "rec" }]);
  // The moment's chat is the stored stretch, up to where its player stands.
  await settle();
  const excerpt = document.querySelector("[data-testid=moments-tab]")!.textContent;
  expect(excerpt).toContain("aos 10 s");
  expect(excerpt).not.toContain("aos 9 s");
  expect(excerpt).not.toContain("aos 31 s");
  // Switching detection off closes the highlights and shows the hint.
  const toggle = document.querySelector<HTMLInputElement>("[data-testid=live-clip-highlights] input[role=switch]")!;
  await settle(() => toggle.click());
  expect(calls(standIn, "set_chat_detect")).toEqual([{ channel: "twitch:gaules", enabled: false }]);
  expect(document.querySelector("[data-testid=live-clip-highlights-dialog]")).toBeNull();
  expect(document.body.textContent).toContain("Ligue e os melhores trechos desta transmissão aparecem aqui sozinhos");
});

it("chooses co-extraction lives on the recording and counts only the live ones", async () => {
  const library = [recording({ coExtractIds: ["off"] }), recording({ id: "b", title: "Bravo" }), recording({ id: "a", title: "Alfa" }), recording({ id: "off", title: "Antiga", status: "complete" })];
  const standIn = await mountPanel({ state: { library }, handlers: { set_co_extract_targets: () => null } });
  expect(document.querySelector("[data-testid=co-extract-button]")?.textContent).toContain("Clipe outras lives ao mesmo tempo");
  await settle(() => button("Extrair junto").click());
  const picker = document.querySelector("[data-testid=co-extract-live]")!;
  const titles = [...picker.querySelectorAll(".co-extract-title")].map((node) => node.textContent);
  expect(titles).toEqual(["Alfa", "Bravo", "Antiga"]);
  expect(picker.textContent).toContain("Off");
  expect(picker.querySelector("[data-testid=co-extract-summary]")?.textContent).toBe("0 gravação(ões) ao vivo selecionada(s).");
  await settle(() => (picker.querySelectorAll(".co-extract-row")[0] as HTMLElement).click());
  expect(calls(standIn, "set_co_extract_targets")).toEqual([{ id: "rec", ids: ["off", "a"] }]);
});

it("chooses the remembered finished videos again and cuts them at the same times within their length", async () => {
  const library = [
    recording({ status: "complete", durationSeconds: 200 }),
    recording({ id: "v110", title: "Cento e dez", status: "complete", durationSeconds: 110 }),
    recording({ id: "v90", title: "Noventa", status: "complete", durationSeconds: 90, date: "2026-02-01T00:00:00Z" }),
  ];
  let next = 0;
  const standIn = await mountPanel(
    {
      state: { library },
      answers: { get_extract_memory: [{ itemId: "rec", targets: ["v110", "v90", "gone"], profileId: null, mode: null, grouping: null, answers: {}, updatedAt: 1 }] },
      handlers: { extract_live_clip: () => `clip-${(next += 1)}`, set_extract_memory: () => null },
    },
    200,
  );
  expect(document.querySelector("[data-testid=co-extract-button]")?.textContent).toContain("2 VOD(s) selecionada(s) pra cortar junto");
  await settle(() => button("Extrair junto").click());
  const picker = document.querySelector("[data-testid=co-extract-vod]")!;
  expect([...picker.querySelectorAll(".co-extract-title")].map((node) => node.textContent)).toEqual(["Noventa", "Cento e dez"]);
  const search = picker.querySelector<HTMLInputElement>("input.text-field")!;
  await typeValue(search, "noventa");
  expect(picker.textContent).toContain("1 selecionada(s) fora do filtro atual.");
  await settle(() => button("Ver todas", picker).click());
  expect(picker.querySelectorAll(".co-extract-title")).toHaveLength(2);

  const times = document.querySelectorAll<HTMLInputElement>(".clip-row-selected .clip-row-times input");
  await typeValue(times[0]!, "00:01:40");
  await typeValue(times[1]!, "00:02:10");
  await settle(() => extractButton().click());
  expect(calls(standIn, "extract_live_clip").map((call) => call.payload)).toEqual([
    { recordingId: "rec", title: expect.any(String), startSeconds: 100, endSeconds: 130, targetDuration: null },
    { recordingId: "v110", title: expect.any(String), startSeconds: 100, endSeconds: 110, targetDuration: null },
  ]);
});

it("a library of many finished videos draws only the picker rows in view, and a row still toggles", async () => {
  const many = Array.from({ length: 150 }, (_, n) => recording({ id: `v${n}`, title: `Vídeo ${String(n).padStart(3, "0")}`, status: "complete", durationSeconds: 60, date: "2026-01-01T00:00:00Z" }));
  await mountPanel({ state: { library: [recording({ status: "complete", durationSeconds: 200 }), ...many] }, handlers: { set_extract_memory: () => null } }, 200);
  await settle(() => button("Extrair junto").click());
  const picker = document.querySelector("[data-testid=co-extract-vod]")!;
  expect(picker.querySelector("[data-testid=co-extract-scroll]")).not.toBeNull();
  const drawn = picker.querySelectorAll(".co-extract-title");
  expect(drawn.length).toBeGreaterThan(4);
  expect(drawn.length).toBeLessThan(40);
  expect(drawn[0]!.textContent).toBe("Vídeo 000");
  await settle(() => (picker.querySelectorAll(".co-extract-row")[1] as HTMLElement).click());
  expect(picker.querySelector("[data-testid=co-extract-summary]")?.textContent).toBe("1 VOD(s) selecionada(s).");
  expect(document.querySelector("[data-testid=co-extract-button]")?.textContent).toContain("1 VOD(s) selecionada(s) pra cortar junto");
  // A search short enough leaves a plain list.
  await typeValue(picker.querySelector<HTMLInputElement>("input.text-field")!, "vídeo 14");
  expect([...picker.querySelectorAll(".co-extract-title")].map((node) => node.textContent)).toEqual(Array.from({ length: 10 }, (_, n) => `Vídeo 14${n}`));
  expect(picker.querySelector("[data-testid=co-extract-scroll]")).toBeNull();
});
