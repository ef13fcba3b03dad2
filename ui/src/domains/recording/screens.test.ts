import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../library/model";
import { clipPage, exploreTarget, startOrder, type ChannelClip } from "./explore";
import { avatarLetter, checkedAgo, filterChannels, type MonitoredChannel } from "./monitor";
import { channelLives, defaultChatChannels, followChatKey, notRecordableReason, recordingOfChannel } from "./recordTab";

describe("monitor cards", () => {
  it.each([
    [5, "monitoring.card.justNow", 0],
    [45, "monitoring.card.secondsAgo", 45],
    [125, "monitoring.card.minutesAgo", 2],
    [7300, "monitoring.card.hoursAgo", 2],
  ])("checked %i s ago", (ago, key, n) => {
    expect(checkedAgo(1_000_000 - ago, 1_000_000)).toEqual({ key, n });
  });

  it("says nothing for a channel never checked and letters the avatar", () => {
    expect(checkedAgo(null, 10)).toBeNull();
    expect(avatarLetter("  gaules")).toBe("G");
    expect(avatarLetter("  ")).toBe("?");
  });

  it("filters by label or address, ignoring case", () => {
    const channels = [
      { id: "1", label: "Gaules", url: "https://www.twitch.tv/gaules" },
      { id: "2", label: "Caze", url: "https://www.youtube.com/@cazetv/live" },
    ] as MonitoredChannel[];
    expect(filterChannels(channels, " GAU ").map((c) => c.id)).toEqual(["1"]);
    expect(filterChannels(channels, "youtube").map((c) => c.id)).toEqual(["2"]);
    expect(filterChannels(channels, "xyz")).toEqual([]);
  });
});

describe("recording tab decisions", () => {
  it("moves the chat key to the front of the command lists", () => {
    expect(followChatKey([], null, "twitch:a")).toEqual(["twitch:a"]);
    expect(followChatKey(["twitch:a", "kick:x"], "twitch:a", "twitch:b")).toEqual(["twitch:b", "kick:x"]);
    expect(followChatKey(["kick:x", "twitch:b"], "twitch:a", "twitch:b")).toEqual(["kick:x", "twitch:b"]);
    expect(followChatKey(["twitch:a"], "twitch:a", null)).toEqual([]);
  });

  it("proposes the chat preset of a key, else the key alone", () => {
    expect(defaultChatChannels({ "twitch:a": ["twitch:a", "kick:a"] }, "twitch:a")).toEqual(["twitch:a", "kick:a"]);
    expect(defaultChatChannels({}, "twitch:a")).toEqual(["twitch:a"]);
    expect(defaultChatChannels({}, null)).toEqual([]);
  });

  it("reads recordability verdicts", () => {
    expect(notRecordableReason('{"recordable":false,"reason":"offline"}')).toBe("offline");
    expect(notRecordableReason('{"recordable":false}')).toBe("unavailable");
    expect(notRecordableReason('{"recordable":true}')).toBeNull();
    expect(notRecordableReason("not json")).toBeNull();
  });

  it("reads the channel's lives from a JSON text or a list", () => {
    const lives = [{ videoId: "aaaaaaaaaaa", url: "https://www.youtube.com/watch?v=aaaaaaaaaaa", title: "A", thumbnail: "" }, { videoId: "bbbbbbbbbbb" }, { nope: 1 }];
    expect(channelLives(JSON.stringify(lives)).map((live) => live.url)).toEqual(["https://www.youtube.com/watch?v=aaaaaaaaaaa", "https://www.youtube.com/watch?v=bbbbbbbbbbb"]);
    expect(channelLives(lives)).toHaveLength(2);
  });

  it("finds a running recording of the same channel only", () => {
    const item = (id: string, status: LibraryItem["status"], sourceUrl: string): LibraryItem => ({ id, title: id, type: "recording", status, date: "", sourceUrl });
    const items = [item("done", "complete", "https://www.twitch.tv/gaules"), item("other", "processing", "https://www.twitch.tv/x"), item("live", "processing", "https://www.twitch.tv/Gaules")];
    expect(recordingOfChannel(items, "twitch:gaules")?.id).toBe("live");
    expect(recordingOfChannel(items, "kick:gaules")).toBeNull();
  });
});

describe("clips browser", () => {
  it.each([
    ["twitch.tv/gaules", { platform: "twitch", channel: "gaules" }],
    ["https://www.twitch.tv/gaules/clip/FunnySlug-abc", { platform: "twitch", channel: "gaules" }],
    ["https://kick.com/casimiro/clips/clip_01", { platform: "kick", channel: "casimiro" }],
    ["https://www.youtube.com/@cazetv", { platform: "youtube" }],
    ["https://clips.twitch.tv/FunnySlug", null],
    ["https://www.twitch.tv/videos/1", null],
    ["gaules", null],
  ])("%s", (text, target) => {
    expect(exploreTarget(text)).toEqual(target);
  });

  it("reads pages and starts picks from the last to the first", () => {
    const clip = (id: string) => ({ id }) as ChannelClip;
    expect(clipPage('{"clips":[{"id":"a"}],"cursor":null}')).toEqual({ clips: [{ id: "a" }], cursor: null });
    expect(clipPage({ clips: [], cursor: "c2" }).cursor).toBe("c2");
    expect(startOrder([clip("a"), clip("b"), clip("c"), clip("d")], new Set(["d", "a", "c"])).map((c) => c.id)).toEqual(["d", "c", "a"]);
  });
});
