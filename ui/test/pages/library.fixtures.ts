// Library items of every state, over the media the page-test server makes.
import type { LibraryItem } from "../../src/domains/library/model";
import type { Scenario } from "../../src/testing/standInCore";
import { defaultUiPrefs } from "../../src/domains/uiPrefs/model";
import type { Page } from "playwright-core";
import { openPage, pageReady, type OpenedPage } from "./harness";

const at = (day: number) => `2024-05-${String(day).padStart(2, "0")}T12:00:00Z`;

const base = (id: string, fields: Partial<LibraryItem>): LibraryItem => ({
  id,
  title: id,
  type: "download",
  status: "complete",
  date: at(1),
  fileName: null,
  thumbnailFile: null,
  durationSeconds: null,
  sourceUrl: null,
  ...fields,
});

/** One item per card state, newest first as the core keeps them. */
export const EVERY_STATE: LibraryItem[] = [
  base("queued", { title: "Na fila: <b>aula</b>", status: "queued", date: at(20), sourceUrl: "https://youtu.be/x" }),
  base("processing", { title: "Baixando agora", status: "processing", date: at(19) }),
  base("rec-final", { title: "Live acabando", type: "recording", status: "processing", date: at(18), sourceUrl: "https://www.twitch.tv/a" }),
  base("rec-warm", { title: "Live começando", type: "recording", status: "processing", date: at(17), sourceUrl: "https://kick.com/b" }),
  base("rec-live", {
    title: "Live no ar",
    type: "recording",
    status: "processing",
    date: at(16),
    fileName: "rec-live/live/index.m3u8",
    thumbnailFile: "job-1/thumb.jpg",
    sourceUrl: "https://www.twitch.tv/c",
    chatChannels: ["twitch:c"],
  }),
  base("vod", {
    title: "VOD de ontem",
    type: "recording",
    status: "complete",
    date: at(15),
    fileName: "vod/live/INDEX.M3U8",
    thumbnailFile: "job-1/thumb.jpg",
    durationSeconds: 3600,
    chatChannels: ["twitch:c"],
  }),
  base("done", {
    title: "Vídeo pronto",
    date: at(14),
    fileName: "job-1/video.mp4",
    thumbnailFile: "job-1/thumb.jpg",
    durationSeconds: 6,
    width: 320,
    height: 180,
    sourceUrl: "https://www.youtube.com/watch?v=1",
  }),
  base("edit", { title: "Corte editado", type: "edit", date: at(13), fileName: "job-1/video.mp4", durationSeconds: 6 }),
  base("upload", { title: "Envio local", type: "upload", date: at(12), fileName: "job-1/video.mp4", durationSeconds: 6 }),
  base("error", { title: "Falhou", status: "error", date: at(11) }),
  base("cancelled", { title: "Cancelado pelo usuário", status: "cancelled", date: at(10) }),
  base("moving", { title: "Indo para a pasta", status: "moving", date: at(9), fileName: "job-1/video.mp4" }),
];

/** A finished download over the served video, with its size known: ready to edit. */
export const READY_VIDEO: LibraryItem = {
  id: "done",
  title: "Vídeo pronto",
  type: "download",
  status: "complete",
  date: "2024-05-14T12:00:00Z",
  fileName: "job-1/video.mp4",
  thumbnailFile: "job-1/thumb.jpg",
  durationSeconds: 6,
  width: 320,
  height: 180,
};

/** The interface preferences with the core's order kept (no sort criteria). */
export function unsortedPrefs() {
  const prefs = defaultUiPrefs();
  prefs.libraryFilter.sortCriteria = [];
  return prefs;
}

/** A scenario whose content folder is the served media folder. */
export function libraryScenario(library: LibraryItem[], extra: Scenario["state"] = {}): Scenario {
  return {
    state: {
      library,
      contentPath: "/content",
      fileUrlBase: "/__media",
      uiPrefs: unsortedPrefs(),
      ...extra,
    },
  };
}

/** What the editor asks of the core as it opens: no saved presets or overlays. */
export const EDITOR_OPEN_ANSWERS = { list_keyframe_presets: [], list_overlays: [], get_overlays_path: "/data/overlays" };

/** Opens the library on `scenario` and presses "Editar" on the card `cardId`, up to the editor's adjust step. */
export async function openEditorAdjust(scenario: Scenario, cardId = "done"): Promise<OpenedPage> {
  const opened = await openPage({ scenario });
  await pageReady(opened);
  await opened.page.locator(`[data-card-id="${cardId}"]`).getByRole("button", { name: "Editar" }).click();
  await opened.page.getByTestId("adjust-step").waitFor();
  return opened;
}

/** From the adjust step on to the editor's scenes. */
export async function continueToScenes(page: Page): Promise<void> {
  await page.getByTestId("adjust-continue").click();
  await page.getByTestId("scene-card").first().waitFor();
}
