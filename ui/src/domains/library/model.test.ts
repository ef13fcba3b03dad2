import { afterEach, describe, expect, it } from "vitest";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import type { Folder } from "../folders/model";
import {
  cardBadge,
  cardStateOf,
  dotColorForUrl,
  downloadFileName,
  isHlsVod,
  libraryToVideo,
  resolveItemFilePath,
  selectionGroupOf,
  type LibraryItem,
  type LibraryVideo,
} from "./model";

afterEach(removeCore);

const folder = (id: string, customPath: string | null): Folder => ({
  id,
  name: id,
  color: "neutral",
  fill: "solid",
  icon: "Folder",
  iconColor: "neutral",
  customPath,
  createdAt: 0,
  sortOrder: 0,
});

const item = (fields: Partial<LibraryItem> = {}): LibraryItem => ({
  id: "abc",
  title: "Live: final?",
  type: "download",
  status: "complete",
  date: "2024-05-01T10:00:00Z",
  fileName: "job-1/video.mp4",
  ...fields,
});

describe("file locations", () => {
  const folders = [folder("custom", "/mnt/disco/clipes/"), folder("plain", null)];
  it.each([
    [{}, "/home/u/content/job-1/video.mp4"],
    [{ filesFolderId: "custom" }, "/mnt/disco/clipes/job-1/video.mp4"],
    [{ filesFolderId: "plain" }, "/home/u/content/folders/plain/job-1/video.mp4"],
    [{ filesFolderId: "unknown" }, "/home/u/content/folders/unknown/job-1/video.mp4"],
  ])("%j → %s", (fields, path) => {
    expect(resolveItemFilePath(item(fields), "job-1/video.mp4", "/home/u/content/", folders)).toBe(path);
  });

  it("has no path without a content folder or a file name", () => {
    expect(resolveItemFilePath(item(), "a.mp4", "", folders)).toBeNull();
    expect(resolveItemFilePath(item(), null, "/c", folders)).toBeNull();
  });

  it("versions file and thumbnail URLs with the item's id and date", () => {
    installStandInCore({ state: { fileUrlBase: "http://127.0.0.1:9/tok" } });
    const video = libraryToVideo(item({ thumbnailFile: "job-1/thumb.jpg" }), {
      progress: new Map(),
      recordingProgress: new Map(),
      contentPath: "/c",
      language: "pt",
      folders: [],
    });
    const query = `?v=${encodeURIComponent("abc-2024-05-01T10:00:00Z")}`;
    expect(video.playUrl).toBe(`http://127.0.0.1:9/tok/c/job-1/video.mp4${query}`);
    expect(video.thumbnail).toBe(`http://127.0.0.1:9/tok/c/job-1/thumb.jpg${query}`);
  });
});

describe("card model", () => {
  const context = (fields: Partial<Parameters<typeof libraryToVideo>[1]> = {}) => ({
    progress: new Map(),
    recordingProgress: new Map(),
    contentPath: "/c",
    language: "pt",
    folders: [],
    ...fields,
  });

  it("builds the card fields from the item and its progress", () => {
    const video = libraryToVideo(
      item({ status: "processing", durationSeconds: null, fileName: null }),
      context({ progress: new Map([["abc", { id: "abc", progress: 42.25, eta: "2 min" }]]) }),
    );
    expect(video).toMatchObject({
      id: "abc",
      libraryKind: "download",
      type: "download",
      duration: "--:--",
      progress: 42.25,
      eta: "2 min",
      playUrl: null,
      thumbnail: null,
      hlsVod: false,
    });
    expect(video.date).toMatch(/^01 de mai\.? de 2024$/);
  });

  it("takes a running recording's duration from its elapsed time, and marks finished ones VOD", () => {
    const running = libraryToVideo(
      item({ type: "recording", status: "processing", durationSeconds: null }),
      context({ recordingProgress: new Map([["abc", { id: "abc", elapsedSeconds: 75 }]]) }),
    );
    expect(running).toMatchObject({ duration: "01:15", type: "recording", recordingElapsedSeconds: 75 });
    const vod = libraryToVideo(item({ type: "recording", status: "complete", durationSeconds: 3600, fileName: "r/live/INDEX.M3U8" }), context());
    expect(vod).toMatchObject({ duration: "1:00:00", type: "vod", hlsVod: true });
  });

  it("recognises HLS VODs in any case of the extension", () => {
    expect(isHlsVod({ type: "recording", status: "complete", fileName: "a/PLAYLIST.M3U8" })).toBe(true);
    expect(isHlsVod({ type: "recording", status: "processing", fileName: "a/playlist.m3u8" })).toBe(false);
    expect(isHlsVod({ type: "download", status: "complete", fileName: "a/playlist.m3u8" })).toBe(false);
  });

  it.each([
    ["queued", "download", false, "queued", "queued"],
    ["processing", "download", false, "processing", "processing"],
    ["processing", "recording", false, "recording", "recording"],
    ["complete", "recording", true, "vod", "complete"],
    ["complete", "edit", false, "complete", "complete"],
    ["error", "upload", false, "error", "error"],
    ["cancelled", "download", false, "cancelled", "cancelled"],
    ["moving", "download", false, "transient", "transient"],
  ] as const)("status %s of a %s (hls %s) is card state %s, group %s", (status, libraryKind, hlsVod, state, group) => {
    expect(cardStateOf({ status, libraryKind, hlsVod })).toBe(state);
    expect(selectionGroupOf(cardStateOf({ status, libraryKind, hlsVod }))).toBe(group);
  });
});

describe("badges", () => {
  const video = (fields: Partial<LibraryVideo>) => ({
    status: "processing" as const,
    libraryKind: "download" as const,
    progress: null,
    thumbnail: null,
    ...fields,
  });
  it.each([
    [video({ status: "error" }), null, { kind: "error" }],
    [video({ status: "cancelled", libraryKind: "recording" }), null, { kind: "cancelled" }],
    [video({ libraryKind: "recording" }), null, { kind: "finalizing" }],
    [video({ libraryKind: "recording" }), 4.9, { kind: "warming", percent: 25 }],
    [video({ libraryKind: "recording" }), 0, { kind: "warming", percent: 0 }],
    [video({ libraryKind: "recording" }), 20, { kind: "recording" }],
    [video({ libraryKind: "recording", thumbnail: "t.jpg" }), 3, { kind: "recording" }],
    [video({ status: "queued" }), null, { kind: "queued" }],
    [video({ progress: 42.25 }), null, { kind: "progress", text: "42.3%" }],
    [video({ progress: 0 }), null, { kind: "progress", text: "0.0%" }],
    [video({}), null, { kind: "processing" }],
    [video({ status: "moving" }), null, { kind: "moving" }],
    [video({ status: "complete" }), null, { kind: "complete" }],
  ])("%j at %s s → %j", (value, elapsed, badge) => expect(cardBadge(value, elapsed)).toEqual(badge));
});

describe("names and colours", () => {
  it.each([
    ["Live: final?", "job/video.MKV", "Live_ final_.mkv"],
    ['  a\\b/c:d*e?f"g<h>i|j  ', "x.webm", "a_b_c_d_e_f_g_h_i_j.webm"],
    ["", "x.mp4", "video.mp4"],
    ["sem extensão", null, "sem extensão.mp4"],
    ["pasta", "dir.v2/arquivo", "pasta.mp4"],
  ])("downloadFileName(%j, %j) = %j", (title, fileName, name) => expect(downloadFileName(title, fileName)).toBe(name));

  it.each([
    ["https://www.twitch.tv/canal", "#9146ff"],
    ["https://YOUTUBE.com/watch?v=1", "#ff0000"],
    ["https://youtu.be/1", "#ff0000"],
    ["https://kick.com/canal", "#53fc18"],
    ["https://example.com", "#ef4444"],
    [null, "#ef4444"],
  ])("dotColorForUrl(%j) = %s", (url, colour) => expect(dotColorForUrl(url)).toBe(colour));
});
