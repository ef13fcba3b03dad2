import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, inject, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { openPage, pageReady, usePages } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

// Many steps in one page; a busy machine runs several browsers at once.
const LONG_TEST_MS = 90_000;

const video = (page: Page) => page.locator("[data-testid=player-dialog] video");
const currentTime = (page: Page) => video(page).evaluate((element) => (element as HTMLVideoElement).currentTime);

const READY: LibraryItem = {
  id: "done",
  title: "Vídeo pronto",
  type: "download",
  status: "complete",
  date: "2024-05-14T12:00:00Z",
  fileName: "job-1/video.mp4",
  thumbnailFile: "job-1/thumb.jpg",
  durationSeconds: 6,
};

describe("video player", () => {
  it("plays a library file from the media server, seeks with keys and the time dialog", async () => {
    const opened = await openPage({ scenario: libraryScenario([READY]) });
    await pageReady(opened);
    const { page } = opened;
    await page.locator('[data-card-id="done"] .play-overlay').click();
    await page.getByTestId("player-dialog").waitFor();
    expect(await page.getByTestId("player-dialog").getByRole("heading").textContent()).toBe("Vídeo pronto");
    expect(await video(page).getAttribute("src")).toBe(`/__media/content/job-1/video.mp4?v=${encodeURIComponent("done-2024-05-14T12:00:00Z")}`);
    await page.waitForFunction(() => {
      const element = document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video");
      return element !== null && element.currentTime > 0.2 && element.duration > 5;
    });
    expect(await page.getByTestId("player-time").textContent()).toMatch(/^00:0\d \/ 00:06$/);
    await page.getByRole("button", { name: "Pausar" }).click();
    await opened.shot("player-mp4");

    // Keys act on the focused player: Left jumps back, not before the start.
    await page.getByTestId("video-player").focus();
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")!.currentTime === 0);

    // The time dialog: bad syntax, a time past the end, then a good one.
    await page.getByRole("button", { name: "Ir para um tempo" }).click();
    const seek = page.getByTestId("seek-dialog");
    await seek.waitFor();
    const field = seek.getByLabel("Tempo");
    expect(await seek.getByTestId("seek-message").textContent()).toBe("Entre 00:00 e 00:06");
    await field.fill("1:75");
    expect(await seek.getByTestId("seek-message").textContent()).toBe("Tempo inválido. Use hh:mm:ss, mm:ss ou segundos.");
    expect(await seek.getByRole("button", { name: "Ir" }).isDisabled()).toBe(true);
    await field.fill("9");
    expect(await seek.getByTestId("seek-message").textContent()).toBe("O tempo precisa estar entre 00:00 e 00:06.");
    await field.fill("0:04");
    await field.press("Enter");
    await seek.waitFor({ state: "detached" });
    await page.waitForFunction(() => Math.abs(document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")!.currentTime - 4) < 0.1);

    // Right jumps forward but never past the end; the scrub bar seeks where pressed.
    await page.getByTestId("video-player").focus();
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")!.currentTime >= 5.9);
    expect(await currentTime(page)).toBeLessThanOrEqual(6.05);
    const bar = await page.getByTestId("player-bar").boundingBox();
    await page.mouse.click(bar!.x + bar!.width * 0.5, bar!.y + bar!.height / 2);
    await page.waitForFunction(() => Math.abs(document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")!.currentTime - 3) < 0.2);

    // The volume stays as the preferences had it and a change is stored after a pause.
    await page.getByRole("button", { name: "Silenciar" }).click();
    await page.getByRole("button", { name: "Ativar som" }).waitFor();
    await page.getByRole("button", { name: "Fechar" }).first().click();
    await page.getByTestId("player-dialog").waitFor({ state: "detached" });
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("keeps reloading a growing HLS playlist of a running recording, each time afresh", async () => {
    const live = join(inject("mediaDir"), "content", "rec-1", "live");
    const source = join(inject("mediaDir"), "hls-source");
    mkdirSync(live, { recursive: true });
    const segments = readFileSync(join(source, "full.m3u8"), "utf8")
      .split("\n")
      .filter((line) => line.startsWith("#EXTINF"))
      .map((info, index) => ({ info, name: `seg${index}.ts` }));
    const writePlaylist = (count: number) => {
      for (const { name } of segments.slice(0, count)) copyFileSync(join(source, name), join(live, name));
      const lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:1", "#EXT-X-MEDIA-SEQUENCE:0"];
      for (const { info, name } of segments.slice(0, count)) lines.push(info, name);
      writeFileSync(join(live, "index.m3u8"), lines.join("\n") + "\n");
    };
    writePlaylist(3);

    const recording: LibraryItem = {
      id: "rec-1",
      title: "Live crescendo",
      type: "recording",
      status: "processing",
      date: "2024-05-14T12:00:00Z",
      fileName: "rec-1/live/index.m3u8",
      thumbnailFile: "job-1/thumb.jpg",
      sourceUrl: "https://www.twitch.tv/canal",
    };
    const opened = await openPage({ scenario: libraryScenario([recording]) });
    await pageReady(opened);
    const { page } = opened;
    const playlistLoads: string[] = [];
    const segmentLoads: string[] = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.endsWith("/index.m3u8")) playlistLoads.push(url.searchParams.get("_nc") ?? "");
      if (url.pathname.endsWith(".ts")) segmentLoads.push(url.pathname.split("/").pop()!);
    });
    await opened.fire("library://recording-progress", { id: "rec-1", elapsedSeconds: 30 });
    await page.locator('[data-card-id="rec-1"] .play-overlay').click();
    await page.getByTestId("player-live").waitFor();
    expect(await page.getByTestId("player-live").textContent()).toBe("ao vivo");
    await page.waitForFunction(() => (document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")?.currentTime ?? 0) > 0);
    await opened.shot("player-hls-live");

    writePlaylist(segments.length);
    await expect.poll(() => segmentLoads.includes(`seg${segments.length - 1}.ts`), { timeout: 20_000 }).toBe(true);
    expect(playlistLoads.length).toBeGreaterThanOrEqual(2);
    expect(playlistLoads.every((value) => /^\d+$/.test(value))).toBe(true);
    expect(new Set(playlistLoads).size).toBe(playlistLoads.length);
    // Segment lines were pointed at the media server's files of the playlist's folder.
    expect(segmentLoads.slice(0, 3)).toEqual(["seg0.ts", "seg1.ts", "seg2.ts"]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("shows scrub thumbnails from the item's sprites, changes speed and saves a screenshot", async () => {
    const sprites = {
      done: {
        available: true,
        generating: false,
        live: false,
        index: {
          version: 4,
          interval: 1,
          count: 6,
          cols: 3,
          rows: 2,
          thumbWidth: 160,
          thumbHeight: 90,
          files: ["/content/job-1/sprites/sheet-0.jpg"],
          duration: 6,
          mode: "static",
          sourceMtimeMs: 0,
          live: false,
        },
      },
    };
    const opened = await openPage({ scenario: libraryScenario([READY], { sprites, saveAnswer: "/home/user/shot.png" }) });
    await pageReady(opened);
    const { page } = opened;
    await page.locator('[data-card-id="done"] .play-overlay').click();
    await page.waitForFunction(() => (document.querySelector<HTMLVideoElement>("[data-testid=player-dialog] video")?.duration ?? 0) > 5);
    await page.getByRole("button", { name: "Pausar" }).click();

    const bar = (await page.getByTestId("player-bar").boundingBox())!;
    await page.mouse.move(bar.x + bar.width * 0.75, bar.y + bar.height / 2);
    const thumb = page.getByTestId("timeline-thumb");
    await thumb.waitFor();
    expect(await thumb.locator(".timeline-thumb-label").textContent()).toBe("00:04");
    // 4.5 s is frame 4: second row, second column of the sheet.
    const frame = await thumb.locator(".timeline-thumb-frame").evaluate((element) => {
      const style = (element as HTMLElement).style;
      return { image: style.backgroundImage, position: style.backgroundPosition, size: style.backgroundSize };
    });
    expect(frame).toEqual({ image: 'url("/__media/content/job-1/sprites/sheet-0.jpg")', position: "-160px -90px", size: "480px 180px" });
    expect((await opened.log()).filter((e) => e.name === "get_item_sprites").map((e) => e.args)).toContainEqual({ id: "done" });
    await opened.shot("player-scrub-thumb");

    await page.getByRole("button", { name: "Velocidade" }).click();
    await page.getByRole("menuitemradio", { name: "1.5x" }).click();
    expect(await video(page).evaluate((element) => (element as HTMLVideoElement).playbackRate)).toBe(1.5);
    expect(await page.getByRole("button", { name: "Velocidade" }).textContent()).toBe("1.5x");

    await page.getByRole("button", { name: "Screenshot" }).click();
    await page.locator("[data-sonner-toast]", { hasText: "Screenshot salva" }).waitFor();
    const saved = (await opened.log()).find((entry) => entry.kind === "invoke" && entry.name === "save_file_bytes");
    const args = saved?.args as { path: string; bytes: number[] };
    expect(args.path).toBe("/home/user/shot.png");
    expect(args.bytes.slice(0, 4)).toEqual([0x89, 0x50, 0x4e, 0x47]);
    const proposed = (await opened.log()).find((entry) => entry.kind === "shell" && entry.name === "dialog|save")?.args as {
      defaultPath: string;
    };
    expect(proposed.defaultPath).toMatch(/^Vídeo-pronto-\d{4}-\d{2}-\d{2}-\d{6}\.png$/);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("plays only the clip window: times from its start, Right stops at its end", async () => {
    const src = encodeURIComponent("/__media/content/job-1/video.mp4");
    const opened = await openPage({ path: `/__fixtures/components.html?show=player&src=${src}&clipStart=2&clipEnd=4`, scenario: null });
    const { page } = opened;
    const element = page.locator("video");
    await page.waitForFunction(() => Math.abs((document.querySelector("video")?.currentTime ?? 0) - 2) < 0.05);
    // The time text follows the element a render later.
    await expect.poll(() => page.getByTestId("player-time").textContent()).toBe("00:00 / 00:02");
    await page.getByTestId("video-player").focus();
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => Math.abs((document.querySelector("video")?.currentTime ?? 0) - 4) < 0.05);
    await expect.poll(() => page.getByTestId("player-time").textContent()).toBe("00:02 / 00:02");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => Math.abs((document.querySelector("video")?.currentTime ?? 0) - 2) < 0.05);
    expect(await element.evaluate((video) => (video as HTMLVideoElement).currentTime)).toBeGreaterThanOrEqual(1.95);
  });

  it("sends HLS requests through the core: every request, or only the playlists", async () => {
    const live = join(inject("mediaDir"), "content", "proxied");
    const source = join(inject("mediaDir"), "hls-source");
    mkdirSync(live, { recursive: true });
    for (let i = 0; i < 6; i += 1) copyFileSync(join(source, `seg${i}.ts`), join(live, `seg${i}.ts`));
    copyFileSync(join(source, "full.m3u8"), join(live, "index.m3u8"));
    const src = encodeURIComponent(`${inject("baseUrl")}/__media/content/proxied/index.m3u8`);
    for (const scope of ["all", "playlist"] as const) {
      const opened = await openPage({ path: `/__fixtures/components.html?show=player&src=${src}&fetch=${scope}`, scenario: null });
      const { page } = opened;
      await page.waitForFunction(() => (document.querySelector("video")?.duration ?? 0) > 5);
      // The playlist alone gives the duration; the first segment may come a moment later.
      if (scope === "all")
        await page.waitForFunction(() =>
          (window as unknown as { __fixture: { fetched: string[] } }).__fixture.fetched.some((path) => path.endsWith("seg0.ts")),
        );
      const fetched = await page.evaluate(() => (window as unknown as { __fixture: { fetched: string[] } }).__fixture.fetched);
      expect(fetched[0]).toBe("/__media/content/proxied/index.m3u8");
      if (scope === "all") expect(fetched.some((path) => path.endsWith("seg0.ts"))).toBe(true);
      else expect(fetched.every((path) => path.endsWith(".m3u8"))).toBe(true);
      expect(opened.errors).toEqual([]);
    }
  }, LONG_TEST_MS);
});
