// The captions tab in the built editor over a real generated video: the engine's answers come
// from the stand-in core; the recipe is checked on the queued job.
import { describe, expect, it } from "vitest";
import { whisperReady } from "../../src/testing/whisperStatus";
import { usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust, READY_VIDEO } from "./library.fixtures";

usePages();

const STATUS = whisperReady();

describe("editor captions", () => {
  it("switch on with a language: the sample is styled and the queued edit carries the transcription plan", async () => {
    const opened = await openEditorAdjust({ ...libraryScenario([READY_VIDEO]), answers: { start_editor: "edit-1", ...EDITOR_OPEN_ANSWERS, get_whisper_status: STATUS } });
    const { page } = opened;
    await continueToScenes(page);
    await page.getByRole("button", { name: "Legenda" }).click();
    expect(await page.getByTestId("caption-engine-button").textContent()).toBe("Trocar p/ GPU");
    await page.getByTestId("caption-language").selectOption("pt");
    await page.getByTestId("caption-active").waitFor();
    await page.getByTestId("caption-edit-sample").click();
    await page.getByTestId("caption-overlay").waitFor();
    // A box behind the chunk and a shadow: the preview over the player shows them as drawn.
    await page.getByTestId("caption-caption-box").locator("legend input").check();
    await page.getByTestId("caption-shadow").locator("legend input").check();
    const look = page.getByTestId("caption-overlay").getByTestId("caption-look");
    await expect.poll(() => look.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgba(0, 0, 0, 0.6)");
    expect(await look.evaluate((e) => (e.firstElementChild?.firstElementChild as HTMLElement | null)?.style.textShadow ?? "")).toContain("rgba(0, 0, 0, 0.5)");
    await opened.shot("editor-caption-sample");
    // The scene's settings: its place, no remove for the first scene, and the style of the whole caption.
    await page.getByTestId("caption-scene-settings").click();
    const scene = page.getByTestId("caption-scene-dialog");
    expect(await scene.locator(".modal-title").textContent()).toBe("Cena 1");
    expect(await scene.getByTestId("caption-scene-position").textContent()).toBe("Posição: 50% na horizontal, 85% na vertical");
    expect(await scene.getByTestId("caption-scene-remove").count()).toBe(0);
    await scene.getByTestId("caption-glow").locator("legend input").check();
    await opened.shot("editor-caption-scene-dialog");
    await page.keyboard.press("Escape");
    await scene.waitFor({ state: "detached" });
    await page.getByTestId("editor-submit").click();
    await expect.poll(async () => (await opened.log()).some((entry) => entry.name === "start_editor")).toBe(true);
    const job = (await opened.log()).find((entry) => entry.name === "start_editor")!.args as { captionRecipe: Record<string, unknown> };
    expect(job.captionRecipe).toMatchObject({
      width: 1080,
      height: 1920,
      recipe: { segments: [], wordsPerChunk: 3, keyframes: [{ time: 0, x: 0.5, y: 0.85 }], style: { captionBoxColor: "#000000", captionBoxOpacity: 0.6, shadowBlur: 24, shadowOffsetY: 16, glowColor: "#22d3ee" } },
      transcribePlan: { sourceRel: "job-1/video.mp4", language: "pt", model: "large-v3", useGpu: false, mainSkip: false, wordTimestamps: true },
    });
    expect(opened.errors).toEqual([]);
  });
});
