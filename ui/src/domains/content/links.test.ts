import { describe, expect, it } from "vitest";
import {
  classifyUrl, detectLiveSource, detectPlatform, detectSource, displayNameOf, isVideoPath, looksLikeLiveChannel, looksLikeVod,
  recordingUrl, tabForUrlKind,
} from "./links";

describe("classifyUrl", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["https://www.twitch.tv/videos/123456", "twitch-vod"],
    ["twitch.tv/videos/1", "twitch-vod"],
    ["https://m.twitch.tv/clip/FunnySlug-abc", "twitch-clip"],
    ["https://www.twitch.tv/gaules/clip/FunnySlug", "twitch-clip"],
    ["https://clips.twitch.tv/FunnySlug", "twitch-clip"],
    ["https://clips.twitch.tv/", null],
    ["https://www.twitch.tv/gaules", "twitch-live"],
    ["HTTPS://WWW.TWITCH.TV/Gaules/", "twitch-live"],
    ["https://www.twitch.tv/directory", null],
    ["https://www.twitch.tv/settings", null],
    ["https://www.twitch.tv/gaules/videos", null],
    ["https://kick.com/canal", "kick-live"],
    ["https://kick.com/canal?clip=clip_01ABC", "kick-clip"],
    ["https://kick.com/canal/clips/clip_01ABC", "kick-clip"],
    ["https://kick.com/canal/videos/6e1b1f5c-0000-4000-8000-000000000000", "kick-vod"],
    ["https://kick.com/canal/about/extra", null],
    ["https://youtu.be/dQw4w9WgXcQ", "youtube-video"],
    ["https://youtu.be/short", null],
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", "youtube-video"],
    ["https://www.youtube.com/watch?list=x", null],
    ["https://m.youtube.com/live/dQw4w9WgXcQ", "youtube-video"],
    ["https://www.youtube.com/embed/dQw4w9WgXcQ", "youtube-video"],
    ["https://www.youtube.com/shorts/abcdefghijk", "youtube-short"],
    ["https://www.youtube.com/clip/UgkxABC", "youtube-clip"],
    ["https://www.youtube.com/@canal", "youtube-channel"],
    ["https://www.youtube.com/channel/UC123", "youtube-channel"],
    ["https://www.youtube.com/c/canal", "youtube-channel"],
    ["https://www.youtube.com/user/canal", "youtube-channel"],
    ["https://www.youtube.com/feed/trending", null],
    ["https://vimeo.com/123", null],
    ["http://[broken", null],
  ])("%j is %j", (link, kind) => {
    expect(classifyUrl(link)).toBe(kind);
  });

  it("sends each kind to its tab", () => {
    expect(["twitch-live", "kick-live", "youtube-channel"].map((kind) => tabForUrlKind(kind as never))).toEqual(["record", "record", "record"]);
    expect(tabForUrlKind("youtube-video")).toBe("ambiguous");
    expect(tabForUrlKind("kick-clip")).toBe("download");
    expect(tabForUrlKind("youtube-short")).toBe("download");
    expect(tabForUrlKind(null)).toBeNull();
  });
});

describe("detectSource", () => {
  it.each([
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10", { kind: "youtube", videoId: "dQw4w9WgXcQ" }],
    ["https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", { kind: "youtube", videoId: "dQw4w9WgXcQ" }],
    ["youtu.be/dQw4w9WgXcQ", { kind: "youtube", videoId: "dQw4w9WgXcQ" }],
    ["https://www.youtube.com/shorts/abcdefghijk", { kind: "youtube", videoId: "abcdefghijk" }],
    ["https://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ", null],
    ["https://www.twitch.tv/videos/987", { kind: "twitch-vod", videoId: "987" }],
    ["https://www.twitch.tv/Gaules/CLIP/Slug_x-1", { kind: "twitch-clip", slug: "Slug_x-1" }],
    ["https://clips.twitch.tv/Slug", { kind: "twitch-clip", slug: "Slug" }],
    ["https://m.twitch.tv/clip/Slug", { kind: "twitch-clip", slug: "Slug" }],
    ["https://kick.com/canal?clip=clip_1&x=2", { kind: "kick-clip", videoId: "clip_1" }],
    ["https://KICK.com/canal/clips/clip_2?a", { kind: "kick-clip", videoId: "clip_2" }],
    ["https://kick.com/canal/videos/uuid-1#t", { kind: "kick-vod", videoId: "uuid-1" }],
    ["https://www.twitch.tv/gaules", null],
    ["texto qualquer", null],
  ])("%j gives %j", (link, source) => {
    expect(detectSource(link)).toEqual(source);
  });

  it("tells past broadcasts from other videos", () => {
    expect(looksLikeVod("https://www.twitch.tv/videos/1")).toBe(true);
    expect(looksLikeVod("https://kick.com/c/videos/u")).toBe(true);
    expect(looksLikeVod("https://youtu.be/dQw4w9WgXcQ")).toBe(false);
  });
});

describe("detectLiveSource", () => {
  it.each([
    ["twitch.tv/gaules", { kind: "twitch-channel", channel: "gaules" }],
    ["https://www.twitch.tv/gaules/?ref=x", { kind: "twitch-channel", channel: "gaules" }],
    ["https://www.twitch.tv/directory", null],
    ["https://www.twitch.tv/gaules/videos", null],
    ["https://kick.com/meu-canal", { kind: "kick-channel", channel: "meu-canal" }],
    ["https://kick.com/videos", { kind: "kick-channel", channel: "videos" }],
    ["https://www.youtube.com/@canal.br/live", { kind: "youtube-channel", channel: "@canal.br" }],
    ["https://www.youtube.com/@canal/streams?x", { kind: "youtube-channel", channel: "@canal" }],
    ["https://www.youtube.com/@canal/shorts", null],
    ["https://youtu.be/dQw4w9WgXcQ", { kind: "youtube", videoId: "dQw4w9WgXcQ" }],
  ])("%j gives %j", (link, source) => {
    expect(detectLiveSource(link)).toEqual(source);
  });

  it("knows live channels and the address a recording starts from", () => {
    expect(looksLikeLiveChannel("https://www.twitch.tv/gaules")).toBe(true);
    expect(looksLikeLiveChannel("https://www.twitch.tv/videos/1")).toBe(false);
    expect(recordingUrl("youtube.com/@canal/videos")).toBe("https://www.youtube.com/@canal/live");
    expect(recordingUrl("twitch.tv/gaules")).toBe("https://twitch.tv/gaules");
    expect(recordingUrl("http://kick.com/x")).toBe("http://kick.com/x");
  });
});

describe("detectPlatform and paths", () => {
  it.each([
    ["", null],
    ["https://youtu.be/x", "YouTube"],
    ["  HTTPS://WWW.YOUTUBE.COM/watch", "YouTube"],
    ["twitch.tv/x", "Twitch"],
    ["https://kick.com/x", "Kick"],
    ["https://www.tiktok.com/@x", "TikTok"],
    ["https://instagram.com/p/1", "Instagram"],
    ["https://vimeo.com/1", "Outros"],
    ["vimeo.com/1", null],
  ])("%j is %j", (link, platform) => {
    expect(detectPlatform(link)).toBe(platform);
  });

  it.each([
    ["/v/a.MP4", true],
    ["/v/a.mkv", true],
    ["/v/a.ts", true],
    ["/v/notas.txt", false],
    ["/v/sem-extensao", false],
    ["/v/a.mp4.json", false],
  ])("isVideoPath(%j) is %j", (path, video) => {
    expect(isVideoPath(path)).toBe(video);
  });

  it("names a file by the last piece of its path", () => {
    expect(displayNameOf("/home/u/Vídeos/aula 1.mp4")).toBe("aula 1.mp4");
    expect(displayNameOf("C:\\Users\\u\\a.mov")).toBe("a.mov");
  });
});
