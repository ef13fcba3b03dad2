import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { openPage, pageReady, usePages, type OpenedPage } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

const edit = (id: string): LibraryItem => ({
  id,
  title: `Corte ${id}`,
  type: "edit",
  status: "queued",
  date: "2026-01-01T10:00:00Z",
  editorJob: { captionPending: true },
});

const WORDS = [
  { start: 0.2, end: 0.6, text: "Olá" },
  { start: 0.7, end: 1.1, text: "<b>pessoal</b>" },
  { start: 1.2, end: 1.8, text: "tudo" },
];

const recipe = (withPlan: boolean) => ({
  recipe: {
    segments: withPlan ? [] : [{ start: 0.2, end: 1.8, text: "Olá pessoal tudo", words: WORDS }],
    style: { fontFamily: "'Oswald Variable'", fontSize: 56, fontWeight: 700, uppercase: true, baseColor: "#ffffff", highlightColor: "#22c55e", borderWidth: 10, borderColor: "#000000" },
    keyframes: [{ time: 0, x: 0.5, y: 0.85 }],
    wordsPerChunk: 3,
    maxLines: 1,
    highlight: true,
  },
  width: 180,
  height: 320,
  ...(withPlan
    ? {
        transcribePlan: {
          mainSkip: false,
          mainMutedRanges: [],
          extraSources: [],
          model: "base",
          language: "pt",
          useGpu: false,
          resourceUsage: "medium",
          vad: false,
          wordTimestamps: true,
          sourceRel: "edits/a.mp4",
          durationSeconds: 2,
        },
      }
    : {}),
});

type Attach = { id: string; frames: { base64: string; start: number; end: number }[]; blank: string };

async function attached(opened: OpenedPage, count: number): Promise<Attach[]> {
  for (let i = 0; i < 200; i++) {
    const found = (await opened.log()).filter((entry) => entry.name === "attach_editor_captions").map((entry) => entry.args as Attach);
    if (found.length >= count) return found;
    await opened.page.waitForTimeout(50);
  }
  throw new Error("captions were not attached");
}

describe("caption render worker", () => {
  it("draws the recipe's words into PNG frames and attaches them to the queued edit", async () => {
    const opened = await openPage({ scenario: { ...libraryScenario([edit("e1")]), answers: { get_caption_recipe: recipe(false), attach_editor_captions: null } } });
    await pageReady(opened);
    const [first] = await attached(opened, 1);
    expect(first!.id).toBe("e1");
    expect(first!.frames.length).toBeGreaterThanOrEqual(3);
    expect(first!.frames[0]!.start).toBeCloseTo(0.2);
    expect(first!.frames.every((frame) => frame.base64.startsWith("iVBORw0KGgo"))).toBe(true);
    expect(first!.blank.startsWith("iVBORw0KGgo")).toBe(true);
    await opened.shot("caption-worker");
    expect(opened.errors).toEqual([]);
  });

  it("transcribes two pending edits one after the other", async () => {
    const transcript = { language: "pt", durationSeconds: 2, segments: [{ start: 0.2, end: 1.8, text: "Olá", words: WORDS }] };
    const opened = await openPage({
      scenario: {
        ...libraryScenario([edit("e1"), edit("e2")]),
        hold: ["transcribe_video"],
        answers: { get_caption_recipe: recipe(true), attach_editor_captions: null, transcribe_video: transcript },
      },
    });
    await pageReady(opened);
    await expect.poll(() => opened.heldCount("transcribe_video")).toBe(1);
    await opened.page.waitForTimeout(200);
    expect(await opened.heldCount("transcribe_video")).toBe(1);
    await opened.release("transcribe_video");
    await expect.poll(() => opened.heldCount("transcribe_video")).toBe(1);
    await opened.release("transcribe_video", { error: "Modelo não encontrado." });
    const both = await attached(opened, 2);
    const byId = Object.fromEntries(both.map((entry) => [entry.id, entry]));
    expect(Object.keys(byId).sort()).toEqual(["e1", "e2"]);
    // One drew the transcript; the failed one went on without captions and said so.
    expect(both.map((entry) => entry.frames.length > 0).sort()).toEqual([false, true]);
    await opened.page.getByText("Não foi possível gerar a legenda; o vídeo saiu sem legenda.").waitFor();
    await opened.shot("caption-worker-failed");
  });
});
