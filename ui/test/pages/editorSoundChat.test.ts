// The editor's sound and chat in the built interface over a real generated
// video: a picked WAV heard in step with the player under the master volume,
// and a chat box replaying recorded chat in the preview, moved there, set up in
// its dialog and drawn into frames attached to the queued edit.
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { invokes, pixelsOf, usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust, READY_VIDEO } from "./library.fixtures";

usePages();

const LONG_TEST_MS = 120_000;

const openEditorFlow = (library: LibraryItem[], extra: Parameters<typeof libraryScenario>[1]) =>
  openEditorAdjust({ ...libraryScenario(library, extra), answers: { start_editor: "edit-1", ...EDITOR_OPEN_ANSWERS } });

describe("editor sound and chat", () => {
  it("plays an added track in step under the master volume and renders chat boxes drawn from the recorded chat", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qv-track-"));
    const wav = join(dir, "Tema.wav");
    execFileSync(process.env.FFMPEG_PATH ?? "ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "8000", wav]);
    const records = Array.from({ length: 12 }, (_, i) => ({ kind: "msg", t: 0.4 * i, platform: "twitch", id: `m${i}`, nick: `pessoa${i}`, color: "#ffcc00", text: `mensagem número ${i}` }));
    const opened = await openEditorFlow([{ ...READY_VIDEO, type: "recording", chatChannels: ["twitch:canal"] }], { chatRecords: { done: records } as never });
    const { page } = opened;
    await continueToScenes(page);

    // A picked WAV: its length read from the file, heard with the player and silenced by the master volume.
    await page.evaluate(() => {
      const Real = window.Audio;
      const made: HTMLAudioElement[] = [];
      (window as unknown as { __tracks: HTMLAudioElement[] }).__tracks = made;
      window.Audio = function (src?: string) {
        const element = new Real(src);
        made.push(element);
        return element;
      } as unknown as typeof Audio;
    });
    await page.getByTestId("editor-tab-audio").click();
    await page.getByTestId("audio-file").setInputFiles(wav);
    await page.getByTestId("track-card").waitFor();
    expect(await page.getByTestId("track-name").inputValue()).toBe("Tema");
    expect(await page.getByTestId("track-end").inputValue()).toBe("00:02.000");
    const track = () =>
      page.evaluate(() => {
        const element = (window as unknown as { __tracks: HTMLAudioElement[] }).__tracks.find((audio) => audio.preload === "auto")!;
        return { paused: element.paused, volume: element.volume, time: element.currentTime };
      });
    await page.getByTestId("editor-play").click();
    await expect.poll(async () => (await track()).paused, { timeout: 10_000 }).toBe(false);
    expect((await track()).volume).toBeCloseTo(0.8, 2);
    await page.getByTestId("audio-master").fill("0");
    await expect.poll(async () => (await track()).volume).toBe(0);
    await page.getByTestId("editor-play").click();
    await expect.poll(async () => (await track()).paused).toBe(true);
    await opened.shot("editor-audio-track");

    // A chat box over the whole edit: the preview draws its messages.
    await page.getByTestId("editor-tab-chat").click();
    await page.getByTestId("chat-add").click();
    // From 0 s to 5 s, whatever time the playing left.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.getByTestId("editor-time").textContent()).toBe("00:05.000 / 00:06.000");
    const chatInk = () =>
      page.evaluate(() => {
        const canvas = document.querySelector<HTMLCanvasElement>("[data-testid=editor-preview] [data-testid=chat-overlay-box] canvas");
        const ctx = canvas?.getContext("2d");
        if (!canvas || !ctx || canvas.width < 2) return 0;
        const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        let ink = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i + 3]! > 200 && data[i]! > 200) ink += 1;
        return ink;
      });
    await expect.poll(chatInk, { timeout: 10_000 }).toBeGreaterThan(20);
    expect(await page.locator("[data-testid=editor-preview] [data-testid=chat-overlay-box]").getAttribute("data-messages")).toBe("12");
    await opened.shot("editor-chat-box");

    // Moved in the preview: kept inside the frame, stored as fractions when the drag ends.
    const handle = page.locator("[data-testid=editor-preview] [data-testid=chat-overlay-handle]");
    const from = (await handle.boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; step += 1) await page.mouse.move(from.x + from.width / 2 + 4 * step, from.y + from.height / 2 - 3 * step);
    await page.mouse.up();

    // The settings dialog previews the box over a checker at the playhead and counts the cut's messages.
    await page.getByTestId("chat-settings").click();
    await page.getByTestId("chat-settings-dialog").waitFor();
    expect(await page.getByTestId("chat-message-count").textContent()).toBe("12 mensagens neste corte");
    await page.getByTestId("chat-msg-blur").fill("1");
    await opened.shot("editor-chat-settings");
    await page.getByTestId("chat-tab-box").click();
    await page.getByTestId("chat-box-blur").fill("0");
    await page.getByTestId("chat-bg-opacity").fill("0");
    await opened.shot("editor-chat-settings-box");
    await page.keyboard.press("Escape");
    await page.getByTestId("chat-settings-dialog").waitFor({ state: "detached" });

    // The video behind each message's bubble is blurred in the preview: the oldest shown lies over the bars.
    const bubble = page.locator("[data-testid=editor-preview] [data-testid=chat-overlay-bubbles] .chat-overlay-bubble").last();
    await bubble.waitFor();
    const area = (await bubble.boundingBox())!;
    const sharpness = async () => {
      // Its right half, past the message's text.
      const shot = await page.screenshot({ clip: { x: area.x + area.width / 2, y: area.y + 2, width: area.width / 2 - 4, height: Math.max(4, area.height - 4) } });
      const { data, width, height } = await pixelsOf(page, shot);
      // Squared steps between neighbours: a blur spreads an edge into many small steps.
      let steps = 0;
      for (let y = 0; y < height; y++) for (let x = 1; x < width; x++) steps += (data[(y * width + x) * 4]! - data[(y * width + x - 1) * 4]!) ** 2;
      return steps / (width * height);
    };
    const blurred = await sharpness();
    await opened.shot("editor-chat-bubble-blur");
    await page.getByTestId("chat-settings").click();
    await page.getByTestId("chat-msg-blur").fill("0");
    await page.keyboard.press("Escape");
    await page.getByTestId("chat-settings-dialog").waitFor({ state: "detached" });
    await page.locator("[data-testid=editor-preview] [data-testid=chat-overlay-bubbles]").waitFor({ state: "detached" });
    const sharp = await sharpness();
    expect(blurred).toBeLessThan(sharp * 0.7);
    await page.getByTestId("chat-settings").click();
    await page.getByTestId("chat-msg-blur").fill("1");
    await page.keyboard.press("Escape");
    await page.getByTestId("chat-settings-dialog").waitFor({ state: "detached" });

    await page.getByTestId("editor-submit").click();
    await page.getByTestId("editor-flow").waitFor({ state: "detached" });
    const [job] = (await invokes(opened, "start_editor")) as Array<Record<string, unknown>>;
    expect(job).toMatchObject({ chatPending: true, chatChannels: ["twitch:canal"] });
    expect(job!.audios).toEqual([{ file: "", startSeconds: 0, endSeconds: 2, volume: 0.8, ranges: [], ephemeralPath: "/data/editor_staging/audio-1.wav" }]);
    // The boxes' frames are drawn and staged after the edit is queued, then attached.
    await expect.poll(async () => (await invokes(opened, "attach_editor_chat")).length, { timeout: 30_000 }).toBe(1);
    const [attached] = (await invokes(opened, "attach_editor_chat")) as Array<{ id: string; boxes: Array<{ frames: unknown[]; blankPath: string; maskPath?: string; endSeconds: number }> }>;
    expect(attached!.id).toBe("edit-1");
    expect(attached!.boxes).toHaveLength(1);
    expect(attached!.boxes[0]!.frames.length).toBeGreaterThan(5);
    expect(attached!.boxes[0]!.blankPath).toMatch(/^\/data\/editor_staging\/asset-\d+\.png$/);
    expect(attached!.boxes[0]!.maskPath).toBeUndefined();
    const bubbles = attached!.boxes[0] as unknown as { msgBlur: number; msgMasks: Array<{ path: string; start: number }> };
    expect(bubbles.msgBlur).toBe(1);
    expect(bubbles.msgMasks.length).toBeGreaterThan(5);
    expect(bubbles.msgMasks[0]!.path).toMatch(/^\/data\/editor_staging\/asset-\d+\.png$/);
    const moved = attached!.boxes[0] as unknown as { x: number; y: number; width: number };
    expect(moved.width).toBeCloseTo(0.88, 2);
    expect(moved.x).toBeCloseTo(0.12, 2);
    expect(moved.y).toBeLessThan(0.3);
    expect((await invokes(opened, "append_chat_records")).length).toBe(1);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});
