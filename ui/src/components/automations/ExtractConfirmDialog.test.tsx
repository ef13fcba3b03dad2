import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import { jsdomLayout, standInCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { framedProfile, reviewProfile } from "../../testing/reviewProfiles";
import { installStandInCore, type StandIn } from "../../testing/standInCore";

let page: Rendered | undefined;
standInCoreHooks(() => {
  page?.unmount();
  page = undefined;
}, jsdomLayout);

const profile = reviewProfile("Corte pronto", "extraction", [
  ["scene", "editPreset", { confirmBefore: true }],
  ["txt", "text", { content: "{canal}", confirmBefore: true }],
  ["pub", "publish", { pubMode: "pubReview", networks: "" }],
]);
const live = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({ id, title: id.toUpperCase(), type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", ...extra });

// The recording's clip panel, after `recorded` have each reported 100 s recorded.
async function mountPanel(standIn: StandIn, playUrl: string | null = null, recorded = ["rec", "rec2"]) {
  const { render, settle } = await import("../../testing/render");
  const { i18n } = await import("../../i18n");
  const { LiveClipPanel } = await import("../liveClip/LiveClipPanel");
  page = await render(
    <I18nextProvider i18n={i18n}>
      <LiveClipPanel recordingId="rec" recordingTitle="REC" playUrl={playUrl} mounted onAfterSubmit={() => {}} />
    </I18nextProvider>,
  );
  for (const id of recorded) await settle(() => standIn.fire("library://recording-progress", { id, elapsedSeconds: 100 }));
  return settle;
}

const button = (text: string, root: ParentNode = document) => [...root.querySelectorAll("button")].find((node) => node.textContent?.trim().startsWith(text));
const extractButton = () => document.querySelector<HTMLButtonElement>("[data-testid=live-clip-extract]")!;
const dialog = () => document.querySelector<HTMLElement>("[data-testid=extract-dialog]");
const bar = () => dialog()?.querySelector("[data-testid=extract-bar]")?.textContent ?? "";
const invokes = (standIn: StandIn, name: string) => standIn.log.filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);

function scenario(extra: Partial<LibraryItem> = {}) {
  return installStandInCore({
    state: {
      automations: [profile],
      automationsSeeded: true,
      library: [live("rec", { coExtractIds: ["rec2"], automation: { extract: "p", end: null, overrides: null, batch: null }, ...extra }), live("rec2")],
    },
  });
}

it("a live clip on two recordings: mode and trim first, scene and text per cut, one publish step; confirming joins them into one waiting batch", async () => {
  const standIn = scenario();
  const settle = await mountPanel(standIn);
  await settle(() => extractButton().click());
  expect(dialog()).not.toBeNull();
  expect(bar()).toContain("Como os cortes saem");
  expect(bar()).toContain("1 de 7");
  expect([...dialog()!.querySelectorAll("[data-option]")].map((node) => node.getAttribute("data-option"))).toEqual(["separate", "perTarget", "all"]);
  await settle(() => dialog()!.querySelector<HTMLElement>("[data-option=perTarget]")!.click());
  expect(dialog()!.querySelector("[data-testid=extract-preview-same]")?.textContent).toContain("\"Separados\"");
  expect(bar()).toContain("1 de 8");
  await settle(() => dialog()!.querySelector<HTMLElement>("[data-option=all]")!.click());
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toContain("Conferir os cortes");
  expect(dialog()!.querySelectorAll("[data-testid=extract-cut]")).toHaveLength(2);
  expect(dialog()!.querySelectorAll("[data-testid=extract-cut]")[1]?.textContent).toContain("Da borda ao vivo");

  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toMatch(/^Cena \/ REC · /);
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toMatch(/^Texto \/ REC · /);
  const words = dialog()!.querySelector<HTMLTextAreaElement>("[data-testid=review-words]")!;
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(words, "Que jogada");
    words.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle(() => button("Aplicar aos demais", dialog()!)!.click());
  await settle(() => button("Próxima", dialog()!)!.click());
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toMatch(/^Texto \/ REC2 · /);
  expect(dialog()!.querySelector<HTMLTextAreaElement>("[data-testid=review-words]")!.value).toBe("Que jogada");
  await settle(() => button("Não usar aqui", dialog()!)!.click());
  expect(bar()).toMatch(/^Enviar \/ REC/);
  expect(button("Confirmar e extrair", dialog()!)).toBeDefined();
  await settle(() => button("Confirmar e extrair", dialog()!)!.click());
  await settle();

  expect(dialog()).toBeNull();
  const calls = invokes(standIn, "set_item_automation");
  expect(calls).toHaveLength(2);
  const batchId = calls[0]!.batch;
  expect(typeof batchId).toBe("string");
  expect(calls.map((call) => [call.end, call.batch])).toEqual([["p", batchId], ["p", batchId]]);
  expect(calls[0]!.overrides).toEqual({ txt: "Que jogada", __reviewed: true });
  expect(calls[1]!.overrides).toEqual({ "__off:txt": true, __reviewed: true });
  const batches = standIn.state.automationBatches;
  expect(batches).toHaveLength(1);
  expect(batches[0]).toMatchObject({ id: batchId, title: "REC", status: "waiting", memberIds: calls.map((call) => call.id), overrides: { __reviewed: true } });
  expect(standIn.state.extractMemory[0]).toMatchObject({ itemId: "rec", profileId: "p", mode: "join", grouping: "all" });
  expect(standIn.state.extractMemory[0]!.answers).toMatchObject({ rec: { texts: { txt: "Que jogada" } }, rec2: { offs: { txt: true } } });
});

it("\"Extrair sem automação\" extracts the dialog's clips with no automation and writes no batch", async () => {
  const standIn = scenario();
  const settle = await mountPanel(standIn);
  await settle(() => extractButton().click());
  await settle(() => button("Extrair sem automação", dialog()!)!.click());
  await settle();
  expect(dialog()).toBeNull();
  expect(invokes(standIn, "extract_live_clip")).toHaveLength(2);
  expect(invokes(standIn, "set_item_automation")).toEqual([]);
  expect(invokes(standIn, "upsert_automation_batch")).toEqual([]);
});

it("reopening on the same item and profile restores mode, grouping and answers", async () => {
  const standIn = scenario();
  standIn.state.extractMemory = [
    { itemId: "rec", targets: [], profileId: "p", mode: "separate", grouping: "perTarget", answers: { rec: { texts: { txt: "Lembrado" } } }, updatedAt: 1 },
  ];
  const settle = await mountPanel(standIn);
  await settle(() => extractButton().click());
  expect(dialog()!.querySelector("[data-option=separate]")?.getAttribute("aria-checked")).toBe("true");
  await settle(() => button("Próxima", dialog()!)!.click());
  await settle(() => button("Próxima", dialog()!)!.click());
  // Separate: the scene, then the text of the first cut.
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toMatch(/^Texto \/ REC · /);
  expect(dialog()!.querySelector<HTMLTextAreaElement>("[data-testid=review-words]")!.value).toBe("Lembrado");
});

it("one clip on one source with a review card shows only review stages", async () => {
  const standIn = scenario({ coExtractIds: [] });
  const settle = await mountPanel(standIn);
  await settle(() => extractButton().click());
  expect(bar()).toMatch(/^Cena \/ /);
  expect(bar()).toContain("1 de 3");
  expect(dialog()!.querySelector("[data-testid=extract-mode]")).toBeNull();
});

const finished = (id: string, type: LibraryItem["type"], durationSeconds: number): LibraryItem => ({ id, title: id.toUpperCase(), type, status: "complete", date: "2026-01-01T00:00:00Z", durationSeconds, fileName: `${id}.mp4` });

it("a finished video cut along with two remembered finished videos: clamped, then skipped, then adjusted on one source only", async () => {
  const standIn = installStandInCore({
    state: {
      automations: [profile],
      automationsSeeded: true,
      library: [{ ...finished("vod", "recording", 120), automation: { extract: "p", end: null, overrides: null, batch: null } }, finished("vod2", "download", 110), finished("vod3", "recording", 90)],
      extractMemory: [{ itemId: "vod", targets: ["vod2", "vod3"], profileId: null, mode: null, grouping: null, answers: {}, updatedAt: 1 }],
    },
  });
  const { render, settle } = await import("../../testing/render");
  const { typeInto, pressEnter } = await import("../../testing/input");
  const { i18n } = await import("../../i18n");
  const { LiveClipPanel } = await import("../liveClip/LiveClipPanel");
  page = await render(
    <I18nextProvider i18n={i18n}>
      <LiveClipPanel recordingId="vod" recordingTitle="VOD" playUrl={null} vodDuration={120} mounted onAfterSubmit={() => {}} />
    </I18nextProvider>,
  );
  await settle();
  await settle(() => extractButton().click());
  expect(dialog()!.textContent).toContain("Esta extração vai gerar 3 corte(s).");
  await settle(() => dialog()!.querySelector<HTMLElement>("[data-option=separate]")!.click());
  await settle(() => button("Próxima", dialog()!)!.click());
  const rows = () => [...dialog()!.querySelectorAll("[data-testid=extract-cut]")];
  const row = (id: string) => rows().find((node) => node.getAttribute("data-cut")?.startsWith(`${id}:`));
  expect(rows().map((node) => node.getAttribute("data-cut")?.split(":")[0])).toEqual(["vod", "vod2", "vod3"]);
  expect(row("vod2")!.textContent).toContain("00:00:00 > 00:01:50");
  expect(row("vod2")!.textContent).toContain("Encurtado");
  expect(row("vod")!.textContent).not.toContain("Encurtado");

  // The primary cut's start moves the same clip on every finished source: the 90-second one is left out.
  await typeInto(dialog()!.querySelector("[data-testid=extract-start]"), "00:01:40");
  await pressEnter(dialog()!.querySelector("[data-testid=extract-start]"));
  expect(rows().map((node) => node.getAttribute("data-cut")?.split(":")[0])).toEqual(["vod", "vod2"]);
  expect(row("vod2")!.textContent).toContain("00:01:40 > 00:01:50");
  expect(dialog()!.textContent).toContain("2 corte(s)");

  // A co-extraction cut edited on its own is "Ajustado"; the primary stays as it was.
  await settle(() => (row("vod2") as HTMLElement).click());
  await typeInto(dialog()!.querySelector("[data-testid=extract-end]"), "00:01:45");
  await pressEnter(dialog()!.querySelector("[data-testid=extract-end]"));
  expect(row("vod2")!.textContent).toContain("00:01:40 > 00:01:45");
  expect(row("vod2")!.querySelector("[data-testid=badge-edited]")).not.toBeNull();
  expect(row("vod")!.textContent).toContain("00:01:40 > 00:02:00");
  expect(row("vod")!.querySelector("[data-testid=badge-edited]")).toBeNull();

  await settle(() => button("Extrair sem automação", dialog()!)!.click());
  await settle();
  expect(invokes(standIn, "extract_live_clip").map((call) => (call.payload as Record<string, unknown>) ?? call)).toEqual([
    expect.objectContaining({ recordingId: "vod", startSeconds: 100, endSeconds: 120, targetDuration: null }),
    expect.objectContaining({ recordingId: "vod2", startSeconds: 100, endSeconds: 105, targetDuration: null }),
  ]);
});

it("a framing changed on an overlay step just before \"Não usar aqui\" keeps both: the overlay off and the scene's new rows", async () => {
  const framed = framedProfile("extraction");
  const standIn = installStandInCore({
    state: { automations: [framed], automationsSeeded: true, library: [live("rec", { width: 1920, height: 1080, automation: { extract: "p", end: null, overrides: null, batch: null } })] },
  });
  const settle = await mountPanel(standIn, "/rec.m3u8", ["rec"]);
  await settle(() => extractButton().click());
  expect(bar()).toMatch(/^Cena \//);
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(bar()).toMatch(/^Sobreposição \//);
  await settle(() => button("Inverter na horizontal", dialog()!)!.click());
  await settle(() => button("Não usar aqui", dialog()!)!.click());
  expect(dialog()!.textContent).toContain("Sobreposição não entra neste corte");
  await settle(() => button("Confirmar e extrair", dialog()!)!.click());
  await settle();
  const [call] = invokes(standIn, "set_item_automation");
  expect(call!.overrides).toMatchObject({ "__off:o": true, __reviewed: true });
  expect(call!.overrides).not.toHaveProperty("__overlay:o");
  expect((call!.overrides as Record<string, { regions: Record<string, unknown>[] }[]>)["__sceneRows:s"]![0]!.regions[0]).toMatchObject({ flipX: true });
});

it("three joined cuts of 10, 20 and 30 s with a 0.5 s seam: final length 00:00:59; an unreadable start changes nothing; undo stays out of the fields", async () => {
  installStandInCore({ state: { automations: [profile], automationsSeeded: true, library: [finished("vod", "recording", 120)] } });
  const { render, settle } = await import("../../testing/render");
  const { typeInto, pressEnter } = await import("../../testing/input");
  const { i18n } = await import("../../i18n");
  const { ExtractConfirmDialog } = await import("./ExtractConfirmDialog");
  const clips = [
    { id: "a", name: "A", start: "00:00:10", end: "00:00:20" },
    { id: "b", name: "B", start: "00:00:30", end: "00:00:50" },
    { id: "c", name: "C", start: "00:01:00", end: "00:01:30" },
  ];
  const targets = [{ id: "vod", title: "VOD", durationSeconds: 120, src: null, thumbnail: null, width: 1920, height: 1080 }];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <ExtractConfirmDialog
        open
        profile={profile}
        targets={targets}
        clips={clips}
        primaryId="vod"
        isVod
        seamSeconds={0.5}
        remembered={{}}
        rememberedProfileId={null}
        rememberedMode={null}
        rememberedGrouping={null}
        onConfirm={() => {}}
        onSkip={() => {}}
        onOpenChange={() => {}}
      />
    </I18nextProvider>,
  );
  await settle();
  await settle(() => button("Próxima", dialog()!)!.click());
  expect(dialog()!.querySelector("[data-testid=extract-final]")!.textContent).toBe("2 emenda(s) de 00:00:00 · Duração final 00:00:59");

  const rows = () => [...dialog()!.querySelectorAll("[data-testid=extract-cut]")];
  const start = () => dialog()!.querySelector<HTMLInputElement>("[data-testid=extract-start]")!;
  await settle(() => (rows()[0] as HTMLElement).click());
  await typeInto(start(), "dez e meia");
  await settle(() => start().dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
  expect(start().value).toBe("00:00:10");
  expect(rows()[0]!.textContent).toContain("00:00:10 > 00:00:20");

  await typeInto(start(), "00:00:12");
  await pressEnter(start());
  expect(rows()[0]!.textContent).toContain("00:00:12 > 00:00:20");
  const ctrlZ = (target: EventTarget) => settle(() => target.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true })));
  await ctrlZ(start());
  expect(rows()[0]!.textContent).toContain("00:00:12 > 00:00:20");
  await ctrlZ(document.body);
  expect(rows()[0]!.textContent).toContain("00:00:10 > 00:00:20");
});
