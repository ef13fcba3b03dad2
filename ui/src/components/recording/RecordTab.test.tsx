import { act } from "react";
import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import { i18n } from "../../i18n";
import { $, text, typeInto } from "../../testing/input";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type Scenario, type StandIn } from "../../testing/standInCore";
import { registerAutomationPicker } from "./automationSlot";
import { RecordTab } from "./RecordTab";

beforeAll(() => void i18n.changeLanguage("pt"));
afterAll(() => window.localStorage.clear());

let page: Rendered | undefined;
beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.useRealTimers();
});

const LIVES = [
  { videoId: "liveAAAAAAA", url: "https://www.youtube.com/watch?v=liveAAAAAAA", title: "Jogo 1", thumbnail: "" },
  { videoId: "liveBBBBBBB", url: "https://www.youtube.com/watch?v=liveBBBBBBB", title: "Jogo 2", thumbnail: "" },
  { videoId: "liveCCCCCCC", url: "https://www.youtube.com/watch?v=liveCCCCCCC", title: "", thumbnail: "" },
];

/** The core's YouTube answers and a recording start that records what it was given. */
function core(answers: Record<string, unknown>, state: Scenario["state"] = {}): StandIn {
  return installStandInCore({
    state,
    answers: { get_chat_presets: {}, get_chat_detect: false, get_command_config: [], yt_video_recordable: '{"recordable":true}', yt_probe_live: '{"status":"live","lookup":{"videoId":"liveAAAAAAA"}}', ...answers },
    handlers: { start_recording: () => "rec-new", set_chat_preset: () => null },
  });
}

const done = vi.fn();
async function mount() {
  page = await render(
    <I18nextProvider i18n={i18n}>
      <RecordTab initialLink="" onRedirect={() => {}} onDone={done} />
    </I18nextProvider>,
  );
}

/** Lets the link settle, the probes answer and the quality list load. */
const waitSettled = async () => {
  for (let step = 0; step < 4; step += 1) await act(async () => void (await vi.advanceTimersByTimeAsync(400)));
};

const startButton = () => $("[data-testid=start-recording]") as HTMLButtonElement;
const invoked = (standIn: StandIn, name: string) => standIn.log.filter((entry) => entry.kind === "invoke" && entry.name === name);

it("turns a YouTube channel page by custom name into its handle address 800 ms after typing", async () => {
  const standIn = core({ yt_resolve_channel: "CazeTV" });
  await mount();
  await typeInto($("[data-testid=record-url]"), "youtube.com/c/CazeTV");
  await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
  expect(invoked(standIn, "yt_resolve_channel")).toHaveLength(0);
  await act(async () => void (await vi.advanceTimersByTimeAsync(150)));
  expect(invoked(standIn, "yt_resolve_channel")[0]?.args).toEqual({ input: "https://youtube.com/c/CazeTV" });
  expect(($("[data-testid=record-url]") as HTMLInputElement).value).toBe("https://www.youtube.com/@CazeTV");
});

it("offers one card per simultaneous live and records the one picked", async () => {
  const standIn = core({ yt_channel_lives: JSON.stringify(LIVES) });
  await mount();
  await typeInto($("[data-testid=record-url]"), "https://www.youtube.com/@cazetv");
  await waitSettled();
  const cards = document.querySelectorAll<HTMLButtonElement>("[data-testid=live-card]");
  expect([...cards].map((card) => card.textContent)).toEqual(["Ao vivoJogo 1", "Ao vivoJogo 2", "Ao vivoliveCCCCCCC"]);
  expect(text("[data-testid=lives]")).toContain("Esse canal está com 3 transmissões no ar agora.");
  await settle(() => cards[1]!.click());
  await waitSettled();
  expect(invoked(standIn, "yt_video_recordable").at(-1)?.args).toEqual({ input: "liveBBBBBBB" });
  expect(($("[data-testid=record-name]") as HTMLInputElement).value).toBe("cazetv");
  await settle(() => startButton().click());
  expect(invoked(standIn, "start_recording")[0]?.args).toMatchObject({ url: "https://www.youtube.com/watch?v=liveBBBBBBB", title: "cazetv", clipChannels: ["youtube:cazetv"], markChannels: ["youtube:cazetv"], chatChannels: ["youtube:cazetv"], extractAutomationId: null, endAutomationId: null });
  expect(done).toHaveBeenCalled();
});

it("refuses an offline YouTube stream", async () => {
  core({ yt_channel_for_video: '{"handle":"cazetv","isLive":true}', yt_video_recordable: '{"recordable":false,"reason":"offline"}' });
  await mount();
  await typeInto($("[data-testid=record-url]"), "https://www.youtube.com/watch?v=abcdefghijk");
  await waitSettled();
  expect(text("[data-testid=not-recordable]")).toBe("Não dá para gravar esta transmissãoEsta transmissão não está no ar agora. Ou já encerrou, ou ainda não começou.");
  expect(startButton().disabled).toBe(true);
});

it("warns about a channel already recording but still starts a second recording", async () => {
  const running: LibraryItem = { id: "rec-1", title: "Gaules de manhã", type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", sourceUrl: "https://www.twitch.tv/gaules" };
  const standIn = core({}, { library: [running] });
  await mount();
  await typeInto($("[data-testid=record-url]"), "https://www.twitch.tv/Gaules");
  await waitSettled();
  expect(text("[data-testid=already-recording]")).toContain("Esse canal já está sendo gravado");
  expect(text("[data-testid=already-recording]")).toContain('"Gaules de manhã" está capturando esse mesmo link agora.');
  expect(startButton().disabled).toBe(false);
  await settle(() => startButton().click());
  expect(invoked(standIn, "start_recording")).toHaveLength(1);
});

it("brings a chat preset back with its channel and stores the chosen channels after starting", async () => {
  const standIn = core({ get_chat_presets: { "twitch:gaules": ["twitch:gaules", "kick:gaules"] } });
  await mount();
  await typeInto($("[data-testid=record-url]"), "twitch.tv/gaules");
  await waitSettled();
  expect([...document.querySelectorAll("[data-testid=record-chat-channels] .channel-chip")].map((chip) => chip.getAttribute("data-key"))).toEqual(["twitch:gaules", "kick:gaules"]);
  expect(text("[data-testid=record-chat]")).toContain("O chat desses 2 canais vai ser gravado junto com a VOD.");

  // Another channel replaces the first in the command lists.
  await typeInto($("[data-testid=record-url]"), "twitch.tv/outro");
  await waitSettled();
  await settle(() => startButton().click());
  expect(invoked(standIn, "start_recording")[0]?.args).toMatchObject({ url: "https://twitch.tv/outro", title: "outro", clipChannels: ["twitch:outro"], chatChannels: ["twitch:outro"] });
  expect(invoked(standIn, "set_chat_preset")[0]?.args).toEqual({ key: "twitch:outro", channels: ["twitch:outro"] });
});

it("sends the automations picked in the automation slot", async () => {
  registerAutomationPicker(({ context, onChange }) => (
    <button type="button" data-testid={`pick-${context}`} onClick={() => onChange(`auto-${context}`)}>
      {context}
    </button>
  ));
  const standIn = core({});
  await mount();
  await typeInto($("[data-testid=record-url]"), "https://kick.com/casimiro");
  await waitSettled();
  await settle(() => ($("[data-testid=pick-extraction]") as HTMLButtonElement).click());
  await settle(() => ($("[data-testid=pick-recording]") as HTMLButtonElement).click());
  await settle(() => startButton().click());
  expect(invoked(standIn, "start_recording")[0]?.args).toMatchObject({ url: "https://kick.com/casimiro", extractAutomationId: "auto-extraction", endAutomationId: "auto-recording" });
  registerAutomationPicker(null);
});
