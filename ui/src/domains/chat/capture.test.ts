import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emoteFetch } from "../../testing/emoteFixtures";
import { chatMessages, kickChatMessage, kickEnvelope } from "../../testing/standInChat";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import type { LibraryItem } from "../library/model";
import { APPEND_RETRIES, startLiveChatCapture } from "./capture";
import { anchorElapsed, createElapsedAnchors, elapsedNow } from "./elapsed";
import { forgetChatAssets } from "./emotes";
import type { ChatEmit, ChatEvent } from "./event";
import type { ChatMessageRecord, ChatRecord } from "./record";

// Fake Twitch and YouTube readers behind the real pool: the test speaks for the platform.
const readers = vi.hoisted(() => new Map<string, (event: unknown) => void>());
vi.mock("./twitch", () => ({
  connectTwitchChat: (channel: string, emit: ChatEmit) => {
    readers.set(`twitch:${channel}`, emit as (event: unknown) => void);
    return () => readers.delete(`twitch:${channel}`);
  },
}));
vi.mock("./youtube", () => ({
  connectYouTubeChat: (channel: string, emit: ChatEmit, pinned: string | null) => {
    const key = `youtube:${channel}${pinned ? `#${pinned}` : ""}`;
    readers.set(key, emit as (event: unknown) => void);
    return () => readers.delete(key);
  },
}));

const VIDEO = "dQw4w9WgXcQ";
const recording = (id: string, chatChannels: string[], fields: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  title: id,
  type: "recording",
  status: "processing",
  date: "2026-12-17T12:00:00Z",
  sourceUrl: "https://twitch.tv/foo",
  chatChannels,
  ...fields,
});
const chat = chatMessages();
const say = (key: string, ...events: ChatEvent[]) => {
  const emit = readers.get(key);
  if (!emit) throw new Error(`no reader for ${key}`);
  for (const event of events) emit(event);
};

let standIn: StandIn;
let failures = 0;
let stop: (() => void) | undefined;
const appends = () => standIn.log.filter((entry) => entry.kind === "invoke" && entry.name === "append_chat_records").map((entry) => entry.args as { recordingId: string; records: ChatRecord[] });
const stored = (id: string) => (standIn.state.chatRecords[id] ?? []) as ChatMessageRecord[];

function start(library: LibraryItem[]) {
  standIn = installStandInCore({
    state: { library },
    handlers: {
      append_chat_records: ({ recordingId, records }, core) => {
        if (failures > 0) {
          failures -= 1;
          throw "Disco cheio";
        }
        const id = String(recordingId);
        core.state.chatRecords[id] = [...(core.state.chatRecords[id] ?? []), ...(records as unknown[])];
        return null;
      },
    },
  });
  stop = startLiveChatCapture({ clock: () => Date.now() });
  return vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  forgetChatAssets();
  failures = 0;
  vi.stubGlobal("fetch", emoteFetch().fetch);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  stop?.();
  stop = undefined;
  readers.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeCore();
});

describe("recording time base", () => {
  it("runs at most one second past the last report", () => {
    let now = 1000;
    const anchors = createElapsedAnchors(() => now);
    const progress = new Map<string, number>();
    expect(elapsedNow(anchors, progress, "r")).toBe(0);
    progress.set("r", 12);
    anchorElapsed(anchors, progress);
    now += 400;
    expect(elapsedNow(anchors, progress, "r")).toBe(12.4);
    // The same value again keeps its anchor.
    anchorElapsed(anchors, progress);
    now += 1100;
    expect(elapsedNow(anchors, progress, "r")).toBe(13);
    // A value whose anchor is not set yet answers as reported.
    progress.set("r", 14);
    expect(elapsedNow(anchors, progress, "r")).toBe(14);
  });

  it("never answers less than before when a fractional report lands below the time given", () => {
    let now = 0;
    const anchors = createElapsedAnchors(() => now);
    const progress = new Map([["r", 0]]);
    anchorElapsed(anchors, progress);
    now += 4000;
    expect(elapsedNow(anchors, progress, "r")).toBe(1);
    progress.set("r", 0.056);
    anchorElapsed(anchors, progress);
    now += 50;
    expect(elapsedNow(anchors, progress, "r")).toBe(1);
    progress.set("r", 5.95);
    anchorElapsed(anchors, progress);
    now += 200;
    expect(elapsedNow(anchors, progress, "r")).toBe(6.15);
  });
});

describe("live chat capture", () => {
  it("places records on the recording's timeline", async () => {
    await start([recording("rec-1", ["twitch:Foo"])]);
    say("twitch:foo", chat("twitch", "antes"));
    standIn.fire("library://recording-progress", { id: "rec-1", elapsedSeconds: 12 });
    await vi.advanceTimersByTimeAsync(400);
    say("twitch:foo", chat("twitch", "depois"));
    await vi.advanceTimersByTimeAsync(1500);
    say("twitch:foo", chat("twitch", "tarde"));
    stop!();
    await vi.advanceTimersByTimeAsync(0);
    expect(stored("rec-1").map((record) => [record.text, record.t])).toEqual([
      ["antes", 0],
      ["depois", 12.4],
      ["tarde", 13],
    ]);
  });

  it("holds 49 records up to a second and sends all 50 with the 50th", async () => {
    await start([recording("rec-1", ["twitch:foo"])]);
    const many = (count: number) => Array.from({ length: count }, (_, i) => chat("twitch", `m ${i}`));
    say("twitch:foo", ...many(49));
    await vi.advanceTimersByTimeAsync(990);
    expect(appends()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(appends().map((call) => call.records.length)).toEqual([49]);
    say("twitch:foo", ...many(50));
    await vi.advanceTimersByTimeAsync(0);
    expect(appends().map((call) => call.records.length)).toEqual([49, 50]);
    say("twitch:foo", ...many(3));
    stop!();
    await vi.advanceTimersByTimeAsync(0);
    expect(appends().map((call) => [call.recordingId, call.records.length])).toEqual([
      ["rec-1", 49],
      ["rec-1", 50],
      ["rec-1", 3],
    ]);
    expect(readers.size).toBe(0);
  });

  it("opens and closes subscriptions with the library, pinning YouTube keys to the item's video", async () => {
    await start([]);
    expect(readers.size).toBe(0);
    const youtube = recording("rec-yt", ["youtube:Canal"], { sourceUrl: `https://www.youtube.com/watch?v=${VIDEO}` });
    standIn.fire("library://changed", [youtube, recording("rec-1", ["twitch:foo", "kick:bar"]), recording("done", ["twitch:old"], { status: "complete" }), recording("none", [])]);
    await vi.advanceTimersByTimeAsync(0);
    expect([...readers.keys()].sort()).toEqual([`youtube:canal#${VIDEO}`, "twitch:foo"].sort());
    expect(standIn.state.kickSubscriptions).toEqual(["bar"]);
    standIn.fire("library://changed", [youtube, recording("rec-1", ["twitch:foo"], { status: "complete" })]);
    await vi.advanceTimersByTimeAsync(0);
    expect([...readers.keys()]).toEqual([`youtube:canal#${VIDEO}`]);
    expect(standIn.state.kickSubscriptions).toEqual([]);
  });

  it("gives one event to every capturing item that lists its key, not to one pinned to another video", async () => {
    await start([
      recording("a", ["twitch:foo"]),
      recording("b", ["twitch:foo", "youtube:canal"], { sourceUrl: `https://www.youtube.com/watch?v=${VIDEO}` }),
      recording("c", ["youtube:canal"], { sourceUrl: "https://www.youtube.com/watch?v=otherVideo1" }),
    ]);
    standIn.fire("library://recording-progress", { id: "a", elapsedSeconds: 5 });
    standIn.fire("library://recording-progress", { id: "b", elapsedSeconds: 90 });
    say("twitch:foo", chat("twitch", "para todos"));
    say(`youtube:canal#${VIDEO}`, chat("youtube", "só b", { parts: [{ type: "text", content: "só b" }] }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(stored("a").map((record) => [record.text, record.t])).toEqual([["para todos", 5]]);
    expect(stored("b").map((record) => [record.text, record.t])).toEqual([
      ["para todos", 90],
      ["só b", 90],
    ]);
    expect(stored("c")).toEqual([]);
  });

  it("retries a failed append a second apart, keeps one item's batches in order and drops a batch after the last try", async () => {
    await start([recording("rec-1", ["twitch:foo"])]);
    failures = 2;
    say("twitch:foo", chat("twitch", "um"));
    await vi.advanceTimersByTimeAsync(1000);
    say("twitch:foo", chat("twitch", "dois"));
    await vi.advanceTimersByTimeAsync(1000);
    // The second batch waits behind the first's retries.
    expect(appends().map((call) => call.records.map((record) => (record as ChatMessageRecord).text))).toEqual([["um"], ["um"]]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(stored("rec-1").map((record) => record.text)).toEqual(["um", "dois"]);

    failures = APPEND_RETRIES + 1;
    say("twitch:foo", chat("twitch", "perdido"));
    await vi.advanceTimersByTimeAsync(1000);
    say("twitch:foo", chat("twitch", "três"));
    await vi.advanceTimersByTimeAsync(5000);
    expect(appends().filter((call) => (call.records[0] as ChatMessageRecord).text === "perdido")).toHaveLength(APPEND_RETRIES + 1);
    expect(stored("rec-1").map((record) => record.text)).toEqual(["um", "dois", "três"]);
  });

  it("builds Kick messages from the real reader, loading the channel's emotes and badges once", async () => {
    const served = emoteFetch();
    served.hold();
    vi.stubGlobal("fetch", served.fetch);
    await start([recording("rec-k", ["kick:canal"])]);
    const envelope = (content: string) =>
      kickEnvelope("canal", "App\\Events\\ChatMessageEvent", kickChatMessage({ username: "Fã", content, badges: [{ type: "subscriber", text: "Subscriber", count: 6 }] }));
    standIn.fire("kick-chat://envelope", envelope("hi [emote:123:wave] catJAM"));
    standIn.fire("kick-chat://envelope", envelope("de novo catJAM"));
    served.release();
    await vi.advanceTimersByTimeAsync(0);
    standIn.fire("kick-chat://envelope", envelope("agora catJAM"));
    await vi.advanceTimersByTimeAsync(1000);
    const [first, second, third] = stored("rec-k");
    expect(first).toMatchObject({
      text: "hi wave catJAM",
      parts: [
        { type: "text", content: "hi " },
        { type: "emote", name: "wave", url: "https://files.kick.com/emotes/123/fullsize", provider: "kick" },
        { type: "text", content: " catJAM" },
      ],
    });
    expect(first!.badges[0]!.url).toBeNull();
    expect(second!.parts).toEqual([{ type: "text", content: "de novo catJAM" }]);
    expect(third!.parts[1]).toEqual({ type: "emote", name: "catJAM", url: "https://cdn.7tv.app/emote/63071b80942ffb69e13d700f/2x.webp", provider: "7tv" });
    expect(third!.badges).toEqual([{ set: "subscriber", v: "6", url: "https://files.kick.com/channel_subscriber_badges/2/original" }]);
    expect(served.log.filter((entry) => entry.url === "https://kick.com/api/v2/channels/canal")).toHaveLength(1);
  });
});
