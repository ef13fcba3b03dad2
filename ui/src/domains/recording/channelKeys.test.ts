import { describe, expect, it } from "vitest";
import { canonicalChannelUrl, channelKeyFromUrl, defaultChannelAddress, parseChannelKey, parseHandleInput, pinnedVideoFromUrl } from "./channelKeys";

describe("channel keys", () => {
  it.each([
    ["https://www.twitch.tv/Gaules", "twitch:gaules"],
    ["twitch.tv/gaules/", "twitch:gaules"],
    ["https://kick.com/Casimiro", "kick:casimiro"],
    ["https://www.youtube.com/@CazeTV/live", "youtube:cazetv"],
    ["youtube.com/@cazetv", "youtube:cazetv"],
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", null],
    ["https://www.twitch.tv/videos/123", null],
    ["https://example.com/x", null],
    ["   ", null],
  ])("%s gives %s", (url, key) => {
    expect(channelKeyFromUrl(url)).toBe(key);
  });

  it("splits a key at its first colon and refuses unknown platforms or empty channels", () => {
    expect(parseChannelKey("twitch:a:b")).toEqual({ platform: "twitch", channel: "a:b" });
    expect(parseChannelKey("tiktok:x")).toBeNull();
    expect(parseChannelKey("kick:")).toBeNull();
    expect(parseChannelKey("kick")).toBeNull();
  });

  it("builds channel addresses back, YouTube as its live page, round-tripping the key", () => {
    for (const key of ["twitch:gaules", "kick:casimiro", "youtube:cazetv"]) {
      const parts = parseChannelKey(key)!;
      expect(channelKeyFromUrl(canonicalChannelUrl(parts.platform, parts.channel))).toBe(key);
    }
    expect(canonicalChannelUrl("youtube", "cazetv")).toBe("https://www.youtube.com/@cazetv/live");
  });

  it("pins only YouTube video addresses", () => {
    expect(pinnedVideoFromUrl("https://www.youtube.com/watch?v=abcdefghijk")).toBe("abcdefghijk");
    expect(pinnedVideoFromUrl("https://www.youtube.com/@cazetv/live")).toBeNull();
    expect(pinnedVideoFromUrl("https://www.twitch.tv/gaules")).toBeNull();
    expect(pinnedVideoFromUrl(null)).toBeNull();
  });
});

describe("handle parser", () => {
  it.each([
    ["", null],
    ["  @Gaules  ", { platform: null, handle: "Gaules" }],
    ["https://www.youtube.com/@CazeTV/live/", { platform: "youtube", handle: "CazeTV" }],
    ["HTTPS://twitch.tv/gaules?x=1#y", { platform: "twitch", handle: "gaules" }],
    ["https://kick.com/casimiro/videos", { platform: "kick", handle: "casimiro" }],
    ["https://youtu.be/abc", { platform: "youtube", handle: "abc" }],
    ["https://example.com/someone", { platform: null, handle: "someone" }],
    ["https://www.youtube.com/live", null],
  ])("%s", (input, parsed) => {
    expect(parseHandleInput(input)).toEqual(parsed);
  });

  it("proposes the platform's channel page for a bare handle and keeps typed addresses", () => {
    expect(defaultChannelAddress("twitch", "@gaules")).toBe("https://www.twitch.tv/gaules");
    expect(defaultChannelAddress("youtube", "cazetv")).toBe("https://www.youtube.com/@cazetv/live");
    expect(defaultChannelAddress("kick", " https://kick.com/x ")).toBe("https://kick.com/x");
    expect(defaultChannelAddress("kick", " ")).toBeNull();
  });
});
