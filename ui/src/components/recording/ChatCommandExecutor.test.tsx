import { useState } from "react";
import { afterEach, expect, it, vi } from "vitest";
import type { LibraryApi } from "../../domains/library/hooks";
import type { LibraryItem } from "../../domains/library/model";
import { newCommandConfig } from "../../domains/recording/chatCommands";
import { registerChatSource, type ChatEvent } from "../../domains/recording/chatSource";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { ChatCommandExecutor } from "./ChatCommandExecutor";

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  registerChatSource(null);
  removeCore();
});

const TWITCH = "twitch:gaules";
const YOUTUBE = "youtube:cazetv";

function fakeChat() {
  const open = new Map<string, (event: ChatEvent) => void>();
  const opened: string[] = [];
  const closed: string[] = [];
  const poolKey = (key: string, pin?: string | null) => (pin ? `${key}#${pin}` : key);
  registerChatSource({
    chatPoolKey: poolKey,
    subscribeChat(key, handler, pin) {
      const id = poolKey(key, pin);
      opened.push(id);
      open.set(id, handler);
      return () => {
        closed.push(id);
        open.delete(id);
      };
    },
  });
  const say = (poolId: string, text: string, nick = "fulano") => open.get(poolId)?.({ kind: "msg", nick, text } as unknown as ChatEvent);
  return { open, opened, closed, say };
}

function recording(id: string, sourceUrl: string, channels: string[], status: LibraryItem["status"] = "processing"): LibraryItem {
  return { id, title: id, type: "recording", status, date: "", sourceUrl, clipChannels: channels, markChannels: channels };
}

function library(items: LibraryItem[], elapsed: Record<string, number>) {
  return {
    items,
    contentPath: "",
    progress: new Map(),
    recordingProgress: new Map(Object.entries(elapsed).map(([id, elapsedSeconds]) => [id, { id, elapsedSeconds }])),
    extractLiveClip: vi.fn(async () => "clip-item-1"),
    addRecordingClipLog: vi.fn(async () => undefined),
    addRecordingMarker: vi.fn(async () => ({ id: "m" })),
  } as unknown as LibraryApi & { extractLiveClip: ReturnType<typeof vi.fn>; addRecordingClipLog: ReturnType<typeof vi.fn>; addRecordingMarker: ReturnType<typeof vi.fn> };
}

function configs() {
  const withUsers = (key: string) => {
    const config = newCommandConfig(key)!;
    return { ...config, clip: { command: "!clipar", users: ["fulano"] }, mark: { command: "!marcar", users: ["fulano"] } };
  };
  return [withUsers(TWITCH), withUsers(YOUTUBE)];
}

it("cuts and logs a permitted clip command, and marks on a mark command", async () => {
  installStandInCore({ answers: { get_command_config: configs() } });
  const chat = fakeChat();
  const lib = library([recording("rec-1", "https://www.twitch.tv/gaules", [TWITCH])], { "rec-1": 100 });
  page = await render(<ChatCommandExecutor library={lib} />);
  expect(chat.opened).toEqual([TWITCH]);

  await settle(() => chat.say(TWITCH, "!CLIPAR 30 boa jogada"));
  expect(lib.extractLiveClip).toHaveBeenCalledWith("rec-1", "boa jogada", 70, 100, 30);
  expect(lib.addRecordingClipLog).toHaveBeenCalledWith("rec-1", { channel: TWITCH, nick: "fulano", name: "boa jogada", seconds: 30, startSeconds: 70, endSeconds: 100, clipItemId: "clip-item-1" });

  await settle(() => chat.say(TWITCH, "!clipar 0"));
  await settle(() => chat.say(TWITCH, "!clipar x"));
  await settle(() => chat.say(TWITCH, "!clipar 30", "beltrano"));
  expect(lib.extractLiveClip).toHaveBeenCalledTimes(1);

  await settle(() => chat.say(TWITCH, "!marcar gol"));
  expect(lib.addRecordingMarker).toHaveBeenCalledWith("rec-1", { channel: TWITCH, nick: "fulano", text: "gol", atSeconds: 100 });
});

it("leaves no clip log when the cut fails", async () => {
  installStandInCore({ answers: { get_command_config: configs() } });
  const chat = fakeChat();
  const lib = library([recording("rec-1", "https://www.twitch.tv/gaules", [TWITCH])], { "rec-1": 100 });
  lib.extractLiveClip.mockRejectedValueOnce("Falha ao cortar");
  const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
  page = await render(<ChatCommandExecutor library={lib} />);
  await settle(() => chat.say(TWITCH, "!clipar 10"));
  expect(lib.addRecordingClipLog).not.toHaveBeenCalled();
  quiet.mockRestore();
});

it("pins YouTube chats to each recording's video and follows the running recordings", async () => {
  installStandInCore({ answers: { get_command_config: configs() } });
  const chat = fakeChat();
  const items = [recording("a", "https://www.youtube.com/watch?v=videoAAAAAA", [YOUTUBE]), recording("b", "https://www.youtube.com/watch?v=videoBBBBBB", [YOUTUBE])];
  const lib = library(items, { a: 50, b: 80 });
  const swap: { current?: (next: LibraryApi) => void } = {};
  function Holder() {
    const [current, setCurrent] = useState<LibraryApi>(lib);
    swap.current = setCurrent;
    return <ChatCommandExecutor library={current} />;
  }
  page = await render(<Holder />);
  expect(chat.opened.sort()).toEqual([`${YOUTUBE}#videoAAAAAA`, `${YOUTUBE}#videoBBBBBB`]);

  await settle(() => chat.say(`${YOUTUBE}#videoAAAAAA`, "!clipar 10"));
  expect(lib.extractLiveClip.mock.calls).toEqual([["a", "clip-fulano", 40, 50, 10]]);

  // A recording that ended no longer listens; the other keeps its connection.
  const ended = library([{ ...items[0]!, status: "complete" }, items[1]!], { b: 80 });
  await settle(() => swap.current!(ended));
  expect(chat.closed).toEqual([`${YOUTUBE}#videoAAAAAA`]);
  expect(chat.open.has(`${YOUTUBE}#videoBBBBBB`)).toBe(true);
  page.unmount();
  page = undefined;
  expect(chat.open.size).toBe(0);
});
