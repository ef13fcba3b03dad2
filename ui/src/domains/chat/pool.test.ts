import { afterEach, describe, expect, it, vi } from "vitest";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { kickChatMessage, kickEnvelope, ytText } from "../../testing/standInChat";
import type { ChatEvent } from "./event";
import { chatPoolKey, parseChannelKey, pinnedVideoFromUrl } from "./keys";
import { chatPoolSize, subscribeChat } from "./pool";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => removeCore());

describe("channel and pool keys", () => {
  it("parses channel keys and refuses what is no key", () => {
    expect(parseChannelKey("twitch:Foo")).toEqual({ platform: "twitch", channel: "foo" });
    expect(parseChannelKey("youtube:@Canal:x")).toEqual({ platform: "youtube", channel: "@canal:x" });
    for (const key of ["kick:", "tiktok:x", "foo", "", ":foo", "Twitch:foo"]) expect(parseChannelKey(key)).toBeNull();
  });

  it("adds the pinned video to the pool key", () => {
    expect(chatPoolKey("youtube:foo", null)).toBe("youtube:foo");
    expect(chatPoolKey("youtube:foo", "dQw4w9WgXcQ")).toBe("youtube:foo#dQw4w9WgXcQ");
  });

  it("finds the video id of YouTube video URLs only", () => {
    expect(pinnedVideoFromUrl("https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3")).toBe("dQw4w9WgXcQ");
    expect(pinnedVideoFromUrl("https://youtu.be/dQw4w9WgXcQ")).toBe("dQw4w9WgXcQ");
    expect(pinnedVideoFromUrl("https://www.youtube.com/live/dQw4w9WgXcQ")).toBe("dQw4w9WgXcQ");
    expect(pinnedVideoFromUrl("https://www.youtube.com/@canal/live")).toBeNull();
    expect(pinnedVideoFromUrl("https://twitch.tv/foo")).toBeNull();
    expect(pinnedVideoFromUrl(null)).toBeNull();
  });
});

describe("subscribeChat", () => {
  it("shares one reader per key, survives a throwing listener and stops with the last unsubscribe", async () => {
    const standIn = installStandInCore();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const first: ChatEvent[] = [];
    const second: ChatEvent[] = [];
    const stopThrowing = subscribeChat("kick:Foo", () => {
      throw new Error("quebrado");
    });
    const stopFirst = subscribeChat("kick:foo", (event) => first.push(event));
    const stopSecond = subscribeChat("kick:foo", (event) => second.push(event));
    await settle();
    expect(chatPoolSize()).toBe(1);
    expect(standIn.invoked().filter((name) => name === "kick_chat_subscribe")).toHaveLength(1);

    standIn.fire("kick-chat://envelope", kickEnvelope("foo", "App\\Events\\ChatMessageEvent", kickChatMessage({ username: "A", content: "oi" })));
    expect(first).toHaveLength(1);
    expect(second).toEqual(first);
    expect(error).toHaveBeenCalled();

    stopThrowing();
    stopFirst();
    stopFirst();
    await settle();
    expect(standIn.invoked()).not.toContain("kick_chat_unsubscribe");
    stopSecond();
    await settle();
    expect(chatPoolSize()).toBe(0);
    expect(standIn.invoked().filter((name) => name === "kick_chat_unsubscribe")).toHaveLength(1);
    expect(standIn.listenerCount("kick-chat://envelope")).toBe(0);
  });

  it("subscribes nothing for an invalid key", () => {
    const standIn = installStandInCore();
    const stop = subscribeChat("tiktok:x", () => {});
    stop();
    expect(chatPoolSize()).toBe(0);
    expect(standIn.log).toEqual([]);
  });

  it("gives two recordings pinned to different videos of one YouTube channel two pool entries", async () => {
    const standIn = installStandInCore({
      state: { ytChats: { v1: { pages: [{ actions: [ytText("a", "A", ["um"])], timeoutMs: 60_000 }, { actions: [] }] }, v2: { pages: [{ actions: [ytText("b", "B", ["dois"])], timeoutMs: 60_000 }, { actions: [] }] } } },
    });
    const one: ChatEvent[] = [];
    const two: ChatEvent[] = [];
    const stopOne = subscribeChat("youtube:foo", (event) => one.push(event), "v1");
    const stopTwo = subscribeChat("youtube:foo", (event) => two.push(event), "v2");
    await settle();
    expect(chatPoolSize()).toBe(2);
    expect(standIn.log.filter((entry) => entry.name === "yt_open_chat").map((entry) => entry.args)).toEqual([{ videoId: "v1" }, { videoId: "v2" }]);
    expect(one).toMatchObject([{ text: "um" }]);
    expect(two).toMatchObject([{ text: "dois" }]);
    stopOne();
    stopTwo();
    expect(chatPoolSize()).toBe(0);
    expect(standIn.log.filter((entry) => entry.name === "yt_signaler_stop").map((entry) => entry.args)).toEqual([{ videoId: "v1" }, { videoId: "v2" }]);
  });
});
