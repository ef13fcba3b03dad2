import { useState } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { emoteFetch } from "../../testing/emoteFixtures";
import { render, settle, type Rendered } from "../../testing/render";
import { chatMessages, kickChatMessage, kickEnvelope } from "../../testing/standInChat";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { forgetChatAssets } from "../chat/emotes";
import type { ChatEmit, ChatEvent } from "../chat/event";
import type { ChatMessageRecord, ChatRecord } from "../chat/record";
import { LIVE_FEED_KEPT, useKickChatStatus, useLiveChatFeed } from "./hooks";

// Fake Twitch and YouTube readers behind the real pool; Kick runs its real reader over the stand-in core.
const readers = vi.hoisted(() => new Map<string, (event: unknown) => void>());
vi.mock("../chat/twitch", () => ({
  connectTwitchChat: (channel: string, emit: ChatEmit) => {
    readers.set(`twitch:${channel}`, emit as (event: unknown) => void);
    return () => readers.delete(`twitch:${channel}`);
  },
}));
vi.mock("../chat/youtube", () => ({
  connectYouTubeChat: (channel: string, emit: ChatEmit, pinned: string | null) => {
    const key = `youtube:${channel}${pinned ? `#${pinned}` : ""}`;
    readers.set(key, emit as (event: unknown) => void);
    return () => readers.delete(key);
  },
}));

let standIn: StandIn;
let page: Rendered | undefined;
beforeEach(() => {
  standIn = installStandInCore();
  vi.stubGlobal("fetch", emoteFetch().fetch);
});
afterEach(() => {
  page?.unmount();
  page = undefined;
  readers.clear();
  forgetChatAssets();
  removeCore();
});

const message = chatMessages();
const nextFrame = () => settle(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
const say = async (key: string, ...events: ChatEvent[]) => {
  await settle(() => events.forEach((event) => readers.get(key)!(event)));
  await nextFrame();
};
const texts = (records: readonly ChatRecord[]) => records.map((record) => (record as ChatMessageRecord).text);

function feedHarness(initialKeys: string[], sourceUrl: string | null) {
  const seen: { records: ChatRecord[]; elapsed: number; setKeys?: (keys: string[]) => void } = { records: [], elapsed: 0 };
  function Feed() {
    const [keys, setKeys] = useState(initialKeys);
    seen.setKeys = setKeys;
    seen.records = useLiveChatFeed(keys, () => seen.elapsed, sourceUrl);
    return null;
  }
  return { seen, Feed };
}

it("stamps each live record with the recording's elapsed time, pins YouTube and keeps the last 400", async () => {
  const { seen, Feed } = feedHarness(["twitch:foo", "youtube:canal", "nada"], "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  page = await render(<Feed />);
  expect([...readers.keys()].sort()).toEqual(["twitch:foo", "youtube:canal#dQw4w9WgXcQ"]);

  seen.elapsed = 12.5;
  await say("twitch:foo", message("twitch", "oi"));
  seen.elapsed = 13;
  await say("youtube:canal#dQw4w9WgXcQ", message("youtube", "olá"));
  expect(seen.records.map((record) => [record.kind, record.t])).toEqual([
    ["msg", 12.5],
    ["msg", 13],
  ]);
  expect(texts(seen.records)).toEqual(["oi", "olá"]);

  await say("twitch:foo", ...Array.from({ length: LIVE_FEED_KEPT + 5 }, (_, n) => message("twitch", `n${n}`)));
  expect(seen.records).toHaveLength(LIVE_FEED_KEPT);
  expect(texts(seen.records)[0]).toBe("n5");
});

it("starts empty again when the channels change and stops the readers it no longer needs", async () => {
  const { seen, Feed } = feedHarness(["twitch:foo"], null);
  page = await render(<Feed />);
  await say("twitch:foo", message("twitch", "antes"));
  expect(seen.records).toHaveLength(1);
  await settle(() => seen.setKeys!(["kick:canal"]));
  expect(seen.records).toEqual([]);
  expect(readers.has("twitch:foo")).toBe(false);
  expect(standIn.state.kickSubscriptions).toEqual(["canal"]);

  seen.elapsed = 30;
  await settle(() => standIn.fire("kick-chat://envelope", kickEnvelope("canal", "App\\Events\\ChatMessageEvent", kickChatMessage({ username: "Fã", content: "da kick" }))));
  await vi.waitFor(() => expect(texts(seen.records)).toEqual(["da kick"]));
  expect(seen.records[0]!.t).toBe(30);
});

it("gives the first trouble of the Kick channels, and a quiet disconnected channel as reconnecting", async () => {
  const seen: { trouble: string | null; setKeys?: (keys: string[]) => void } = { trouble: "unset" };
  function Status() {
    const [keys, setKeys] = useState(["kick:a", "kick:b", "twitch:x"]);
    seen.setKeys = setKeys;
    seen.trouble = useKickChatStatus(keys);
    return null;
  }
  page = await render(<Status />);
  expect(seen.trouble).toBeNull();
  const status = (channel: string, connected: boolean, problem: string | null) => settle(() => standIn.fire("kick-chat://status", { channel, connected, problem }));
  await status("a", true, null);
  expect(seen.trouble).toBeNull();
  await status("b", false, null);
  expect(seen.trouble).toBe("reconnecting");
  await status("b", false, "unreachable");
  expect(seen.trouble).toBe("unreachable");
  await status("a", false, "missing");
  expect(seen.trouble).toBe("missing");
  await status("b", false, "blocked");
  expect(seen.trouble).toBe("blocked");
  // Another window's channel does not count here.
  await status("outro", false, "blocked");
  await settle(() => seen.setKeys!(["twitch:x"]));
  expect(seen.trouble).toBeNull();
  await settle(() => seen.setKeys!(["kick:a", "kick:b"]));
  await status("a", true, null);
  await status("b", true, null);
  expect(seen.trouble).toBeNull();
});
