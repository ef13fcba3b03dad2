import { afterEach, describe, expect, it, vi } from "vitest";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { isHlsUrl, isRemoteUrl, localPathOfUrl, rewritePlaylist, withFreshQuery } from "./hls";
import { clampToWindow, screenshotFileName, seekWhenReady, timeWindow, volumeLevel } from "./model";

afterEach(() => {
  removeCore();
  vi.useRealTimers();
});

describe("time window", () => {
  it.each([
    [60, undefined, undefined, { start: 0, end: 60 }],
    [60, 10, 20, { start: 10, end: 20 }],
    [60, 10, 90, { start: 10, end: 60 }],
    [60, 30, 20, { start: 30, end: 60 }],
    [60, -5, undefined, { start: 0, end: 60 }],
    [Number.NaN, 10, 20, { start: 10, end: 20 }],
  ])("duration %s, clip %s–%s → %j", (duration, start, end, window) => {
    expect(timeWindow(duration, start, end)).toEqual(window);
  });

  it("clamps seeks to the window", () => {
    expect(clampToWindow(25, { start: 10, end: 20 })).toBe(20);
    expect(clampToWindow(5, { start: 10, end: 20 })).toBe(10);
  });
});

describe("screenshot names", () => {
  const at = new Date(2024, 4, 1, 9, 5, 7);
  it.each([
    ["Minha  live: parte 1", "Minha-live-parte-1-2024-05-01-090507.png"],
    ['\\/:*?"<>|', "screenshot-2024-05-01-090507.png"],
    ["a - - b", "a-b-2024-05-01-090507.png"],
    [null, "screenshot-2024-05-01-090507.png"],
    ["x".repeat(100), `${"x".repeat(80)}-2024-05-01-090507.png`],
  ])("%j → %s", (title, name) => expect(screenshotFileName(title, at)).toBe(name));
});

describe("volume icon", () => {
  it.each([
    [0.8, true, "muted"],
    [0, false, "muted"],
    [0.3, false, "low"],
    [0.5, false, "high"],
  ] as const)("volume %s muted %s → %s", (volume, muted, level) => expect(volumeLevel(volume, muted)).toBe(level));
});

describe("HLS addresses", () => {
  it("tells HLS, remote and local addresses apart", () => {
    installStandInCore({ state: { fileUrlBase: "http://127.0.0.1:4321/tok" } });
    expect(isHlsUrl("http://x/a/Index.M3U8?v=1")).toBe(true);
    expect(isHlsUrl("http://x/a/video.mp4")).toBe(false);
    expect(isRemoteUrl("https://cdn.example/live.m3u8")).toBe(true);
    expect(isRemoteUrl("http://127.0.0.1:4321/tok/home/u/rec/live/index.m3u8")).toBe(false);
    expect(localPathOfUrl("http://127.0.0.1:4321/tok/home/u/a%20b/live/index.m3u8?v=x-1")).toBe("/home/u/a b/live/index.m3u8");
  });

  it("stamps playlist requests with a fresh _nc value", () => {
    expect(withFreshQuery("http://h/p/index.m3u8?v=a-1", 1234)).toBe("http://h/p/index.m3u8?v=a-1&_nc=1234");
    expect(withFreshQuery("http://h/p/index.m3u8?_nc=1&v=2", 99)).toBe("http://h/p/index.m3u8?_nc=99&v=2");
  });

  it("points media lines at the files of the playlist's folder", () => {
    const text = [
      "#EXTM3U",
      "#EXT-X-TARGETDURATION:2",
      "#EXTINF:2.0,",
      "seg 0.ts",
      "",
      "#EXTINF:2.0,",
      "https://cdn.example/seg1.ts",
      "file:///tmp/seg2.ts",
      "sub/seg3.ts",
    ].join("\n");
    const rewritten = rewritePlaylist(text, "/home/u/rec/live/index.m3u8", (path) => `U(${path})`);
    expect(rewritten.split("\n")).toEqual([
      "#EXTM3U",
      "#EXT-X-TARGETDURATION:2",
      "#EXTINF:2.0,",
      "U(/home/u/rec/live/seg 0.ts)",
      "",
      "#EXTINF:2.0,",
      "https://cdn.example/seg1.ts",
      "file:///tmp/seg2.ts",
      "U(/home/u/rec/live/sub/seg3.ts)",
    ]);
    expect(rewritePlaylist("#EXTM3U\nseg.ts", "C:\\rec\\live\\index.m3u8", (path) => path)).toBe("#EXTM3U\nC:\\rec\\live\\seg.ts");
  });
});

describe("seekWhenReady", () => {
  function fakeVideo() {
    const video = document.createElement("video");
    let ranges: [number, number][] = [];
    Object.defineProperty(video, "seekable", {
      get: () => ({ length: ranges.length, start: (i: number) => ranges[i]![0], end: (i: number) => ranges[i]![1] }),
    });
    let time = 0;
    Object.defineProperty(video, "currentTime", { get: () => time, set: (value: number) => (time = value) });
    return { video, setRanges: (next: [number, number][]) => (ranges = next) };
  }

  it("seeks once the seekable ranges cover the time, within 0.05 s of slack", () => {
    vi.useFakeTimers();
    const { video, setRanges } = fakeVideo();
    seekWhenReady(video, 30.03);
    vi.advanceTimersByTime(1000);
    expect(video.currentTime).toBe(0);
    setRanges([[0, 30]]);
    video.dispatchEvent(new Event("progress"));
    expect(video.currentTime).toBe(30.03);
  });

  it("polls, gives up after the timeout and ignores bad times", () => {
    vi.useFakeTimers();
    const { video, setRanges } = fakeVideo();
    seekWhenReady(video, 10, 1000);
    vi.advanceTimersByTime(1500);
    setRanges([[0, 60]]);
    vi.advanceTimersByTime(500);
    expect(video.currentTime).toBe(0);
    seekWhenReady(video, 12);
    vi.advanceTimersByTime(250);
    expect(video.currentTime).toBe(12);
    seekWhenReady(video, -1);
    seekWhenReady(video, Number.POSITIVE_INFINITY);
    vi.advanceTimersByTime(500);
    expect(video.currentTime).toBe(12);
  });
});
