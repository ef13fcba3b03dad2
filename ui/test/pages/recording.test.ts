import { describe, expect, it } from "vitest";
import type { MonitoredChannel } from "../../src/domains/recording/monitor";
import { invokes, type OpenedPage, openPage, pageReady, usePages } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

const LONG_TEST_MS = 90_000;

const LIVES = [
  { videoId: "liveAAAAAAA", url: "https://www.youtube.com/watch?v=liveAAAAAAA", title: "Jogo da manhã", thumbnail: "" },
  { videoId: "liveBBBBBBB", url: "https://www.youtube.com/watch?v=liveBBBBBBB", title: "Jogo da tarde", thumbnail: "" },
  { videoId: "liveCCCCCCC", url: "https://www.youtube.com/watch?v=liveCCCCCCC", title: "Jogo da noite", thumbnail: "" },
];

// The stand-in core answers only what YouTube would: the channel's lives and whether a video can be recorded.
async function openHome(answers: Record<string, unknown>): Promise<OpenedPage> {
  const scenario = libraryScenario([], { cookiesSet: true });
  const opened = await openPage({
    scenario: {
      ...scenario,
      answers: { get_chat_presets: {}, get_chat_detect: false, get_command_config: [], start_recording: "rec-9", set_chat_preset: null, ...answers },
    },
  });
  await pageReady(opened);
  return opened;
}

describe("Gravar tab", () => {
  it("offers the channel's three lives and records the second", async () => {
    const opened = await openHome({
      yt_channel_lives: JSON.stringify(LIVES),
      yt_video_recordable: JSON.stringify({ recordable: true }),
      yt_probe_live: JSON.stringify({ status: "live", lookup: { videoId: "liveAAAAAAA" } }),
    });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const modal = page.getByTestId("content-modal");
    await modal.locator("#record-url").fill("https://www.youtube.com/@cazetv");
    await modal.getByTestId("live-card").nth(2).waitFor();
    expect(await modal.getByTestId("live-card").count()).toBe(3);
    await modal.getByTestId("live-card").nth(1).click();
    await page.waitForFunction(() => (document.querySelector("[data-testid=start-recording]") as HTMLButtonElement | null)?.disabled === false);
    await opened.shot("record-three-lives");
    await modal.getByTestId("start-recording").click();
    await modal.waitFor({ state: "detached" });
    expect((await invokes(opened, "start_recording"))[0]).toMatchObject({ url: "https://www.youtube.com/watch?v=liveBBBBBBB", title: "cazetv", chatChannels: ["youtube:cazetv"] });
    expect(await invokes(opened, "set_chat_preset")).toEqual([{ key: "youtube:cazetv", channels: ["youtube:cazetv"] }]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("refuses a stream that is not live", async () => {
    const opened = await openHome({
      yt_channel_for_video: JSON.stringify({ handle: "cazetv", isLive: true }),
      yt_video_recordable: JSON.stringify({ recordable: false, reason: "offline" }),
    });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const modal = page.getByTestId("content-modal");
    await modal.locator("#record-url").fill("https://www.youtube.com/watch?v=abcdefghijk");
    await modal.getByTestId("not-recordable").waitFor();
    expect(await modal.getByTestId("not-recordable").textContent()).toContain("Esta transmissão não está no ar agora. Ou já encerrou, ou ainda não começou.");
    expect(await modal.getByTestId("start-recording").isDisabled()).toBe(true);
    await opened.shot("record-offline");
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
  it("sets who may clip from the chat in a dialog over the tab", async () => {
    const opened = await openHome({ upsert_channel_config: null });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const modal = page.getByTestId("content-modal");
    await modal.locator("#record-url").fill("https://www.twitch.tv/gaules");
    await modal.getByTestId("open-clip-commands").click();
    const dialog = page.getByTestId("command-config-modal");
    const card = dialog.getByTestId("command-card");
    await card.waitFor();
    expect(await card.getAttribute("data-key")).toBe("twitch:gaules");
    expect(await card.getByTestId("command-word").inputValue()).toBe("!clipar");
    await card.getByTestId("nick-field").fill("@Fulano ");
    await card.getByTestId("nick-field").press("Enter");
    const stored = await invokes(opened, "upsert_channel_config");
    expect(stored.at(-1)).toMatchObject({ config: { platform: "twitch", channel: "gaules", clip: { command: "!clipar", users: ["fulano"] } } });
    await opened.shot("record-clip-commands");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await modal.isVisible()).toBe(true);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

describe("live monitor", () => {
  it("lists eleven channels with the many-channels notice", async () => {
    const now = Math.floor(Date.now() / 1000);
    const channels: MonitoredChannel[] = Array.from({ length: 11 }, (_, n) => ({
      id: `ch-${n}`,
      platform: (["twitch", "youtube", "kick"] as const)[n % 3]!,
      handle: `canal${n}`,
      url: `https://www.twitch.tv/canal${n}`,
      label: `Canal ${n}`,
      enabled: n !== 4,
      status: n === 2 ? "recording" : n === 3 ? "error" : "offline",
      lastCheckedAt: now - 45 * (n + 1),
      lastError: n === 3 ? "Canal não encontrado." : null,
      recordChat: n % 2 === 0,
      clipCommands: true,
      markCommands: n % 2 === 1,
      maxHeight: n % 2 === 0 ? 720 : null,
    }));
    const opened = await openHome({ get_live_monitor: channels });
    const { page } = opened;
    await page.getByRole("button", { name: "Monitoramento" }).click();
    const dialog = page.getByTestId("monitoring-dialog");
    await dialog.getByTestId("many-channels").waitFor();
    expect(await dialog.getByTestId("monitor-card").count()).toBe(11);
    expect(await dialog.getByTestId("channel-count").textContent()).toBe("11 canais");
    await opened.shot("monitor-eleven-channels");
    await dialog.getByTestId("monitor-filter").fill("xyz");
    expect(await dialog.getByTestId("monitor-no-match").textContent()).toBe('Nenhum canal encontrado para "xyz".');
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

describe("Explorar tab", () => {
  it("lists a channel's clips and downloads the picked ones, the highest ending newest", async () => {
    const clips = Array.from({ length: 6 }, (_, n) => ({
      id: `clip-${n}`,
      slug: `Slug${n}`,
      url: `https://www.twitch.tv/gaules/clip/Slug${n}`,
      playUrl: null,
      title: `Jogada ${n + 1}`,
      thumbnail: null,
      durationSeconds: 25 + n,
      views: 1500 * (n + 1),
      createdAt: "2026-03-01T12:00:00Z",
      creator: "fulano",
      category: "Counter-Strike 2",
      platform: "twitch",
    }));
    const opened = await openHome({ fetch_channel_clips: JSON.stringify({ clips, cursor: null }) });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const modal = page.getByTestId("content-modal");
    await modal.getByRole("tab", { name: "Explorar" }).click();
    await modal.getByTestId("explore-channel").fill("twitch.tv/gaules");
    await modal.getByTestId("explore-channel").press("Enter");
    await modal.getByTestId("clip-card").nth(5).waitFor();
    expect(await modal.getByTestId("load-more").count()).toBe(0);
    for (const n of [0, 2, 4]) await modal.getByTestId("clip-card").nth(n).click();
    expect(await modal.getByTestId("start-clips").textContent()).toBe("Baixar 3 clipes");
    await opened.shot("explore-three-picked");
    await modal.getByTestId("start-clips").click();
    await modal.waitFor({ state: "detached" });
    const started = (await invokes(opened, "start_download")).map((args) => args.title);
    expect(started).toEqual(["Jogada 5", "Jogada 3", "Jogada 1"]);
    expect((await opened.state()).library[0]?.title).toBe("Jogada 1");
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});
