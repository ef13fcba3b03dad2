import { describe, expect, it } from "vitest";
import { progressAmount, stepLabel, toolRows, toolsMissing, type DependencyStatus } from "./dependencies/model";
import { keepDismissed } from "./disk/model";
import { checkSignature, encodersFor, isGpuEncoder, recommendedEncoder, setupChoices } from "./encoder/model";
import { parseTheme, nextTheme, resolveTheme } from "./theme/model";
import { downloadPercent, gateMode, gateShown, IDLE_UPDATER, pickNotes, type UpdaterStatus } from "./updater/model";

const tools = (change: Partial<DependencyStatus> = {}): DependencyStatus => ({
  ytdlp: true,
  ffmpeg: true,
  deno: true,
  toolsPath: "/t",
  ffmpegPinned: true,
  ffmpegVersion: "7.1",
  ...change,
});

describe("tools", () => {
  it("counts another ffmpeg build as missing and shows it as such", () => {
    expect(toolsMissing(tools())).toBe(false);
    expect(toolsMissing(tools({ ffmpegPinned: false }))).toBe(true);
    expect(toolsMissing(tools({ deno: false }))).toBe(true);
    expect(toolRows(tools({ ffmpegPinned: false, ytdlp: false })).map((row) => row.state)).toEqual([
      "otherBuild",
      "notInstalled",
      "installed",
    ]);
    expect(toolRows(tools({ ffmpeg: false, ffmpegPinned: false }))[0]!.state).toBe("notInstalled");
  });

  it("writes the progress of a step", () => {
    expect(stepLabel("ffmpeg")).toBe("FFmpeg");
    expect(stepLabel("deno")).toBe("Deno");
    expect(stepLabel("ytdlp")).toBe("yt-dlp");
    expect(stepLabel("something")).toBe("yt-dlp");
    expect(progressAmount({ step: "ffmpeg", phase: "download", downloaded: 1048576, total: 2097152 })).toBe(
      "1.0 MB / 2.0 MB (50%)",
    );
    expect(progressAmount({ step: "ffmpeg", phase: "download", downloaded: 0, total: 2097152 })).toBe("0 MB / 2.0 MB (0%)");
    expect(progressAmount({ step: "deno", phase: "extract", downloaded: 10, total: 0 })).toBeNull();
  });
});

describe("encoders", () => {
  it("recommends the first working GPU encoder of the platform", () => {
    expect(encodersFor("linux")).toEqual(["cpu", "nvidia", "vaapi"]);
    expect(recommendedEncoder("linux", null)).toBeNull();
    expect(recommendedEncoder("linux", ["vaapi"])).toBe("vaapi");
    expect(recommendedEncoder("linux", ["vaapi", "nvidia"])).toBe("nvidia");
    expect(recommendedEncoder("linux", ["amd"])).toBe("cpu");
    expect(recommendedEncoder("macos", ["apple"])).toBe("apple");
    expect(setupChoices("linux", "vaapi")).toEqual(["vaapi", "cpu", "nvidia"]);
    expect(setupChoices("linux", null)).toEqual(["cpu", "nvidia", "vaapi"]);
    expect(isGpuEncoder("cpu")).toBe(false);
    expect(isGpuEncoder(null)).toBe(false);
    expect(isGpuEncoder("vaapi")).toBe(true);
  });

  it("signs the encoder with the sorted detected list", () => {
    expect(checkSignature("nvidia", ["vaapi"])).toBe("nvidia|vaapi");
    expect(checkSignature("nvidia", ["vaapi", "cpu"])).toBe("nvidia|cpu,vaapi");
    expect(checkSignature("vaapi", [])).toBe("vaapi|");
  });
});

describe("updater", () => {
  const status = (change: Partial<UpdaterStatus>): UpdaterStatus => ({ ...IDLE_UPDATER, ...change });

  it("gates while blockAtLaunch holds, unless up to date", () => {
    expect(gateShown(status({ blockAtLaunch: true, status: "available" }))).toBe(true);
    expect(gateShown(status({ blockAtLaunch: true, status: "up-to-date" }))).toBe(false);
    expect(gateShown(status({ blockAtLaunch: false, status: "error" }))).toBe(false);
    expect(gateMode(status({ status: "checking" }))).toBe("required");
    expect(gateMode(status({ status: "downloading" }))).toBe("downloading");
    expect(downloadPercent(status({ progress: { downloaded: 1, total: 3 } }))).toBe(33);
    expect(downloadPercent(status({ progress: { downloaded: 5, total: 0 } }))).toBeNull();
  });

  it("shows the notes of the offered version in the page's language", () => {
    const notes = { version: "1.32.0", notesPt: "novidades", notesEn: "news" };
    expect(pickNotes(notes, "1.32.0", "pt")).toBe("novidades");
    expect(pickNotes(notes, "1.32.0", "en")).toBe("news");
    expect(pickNotes({ ...notes, notesPt: "" }, "1.32.0", "pt")).toBe("news");
    expect(pickNotes({ ...notes, notesEn: "" }, "1.32.0", "en")).toBe("novidades");
    expect(pickNotes(notes, "1.33.0", "pt")).toBe("");
    expect(pickNotes(notes, null, "pt")).toBe("");
    expect(pickNotes({ ...notes, notesPt: "  ", notesEn: "" }, "1.32.0", "pt")).toBe("");
  });
});

describe("theme", () => {
  it("reads junk as the default and cycles light, dark, system", () => {
    expect(parseTheme("sepia")).toBe("system");
    expect(parseTheme(null)).toBe("system");
    expect(parseTheme("dark")).toBe("dark");
    expect([nextTheme("light"), nextTheme("dark"), nextTheme("system")]).toEqual(["dark", "system", "light"]);
    expect(resolveTheme("system", true)).toBe("dark");
    expect(resolveTheme("light", true)).toBe("light");
  });
});

describe("disk banner", () => {
  it("stays closed only for the rest of the low-disk episode", () => {
    const low = { freeBytes: 1, totalBytes: 10, low: true };
    const fine = { ...low, low: false };
    expect(keepDismissed(true, low)).toBe(true);
    expect(keepDismissed(true, fine)).toBe(false);
    expect(keepDismissed(false, low)).toBe(false);
    expect(keepDismissed(true, null)).toBe(false);
  });
});
