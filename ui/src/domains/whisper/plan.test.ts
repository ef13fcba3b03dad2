import { describe, expect, it, vi } from "vitest";
import type { TranscribeOptions, TranscriptResult, TranscriptSegment } from "./model";
import { runCaptionTranscription, type TranscriptionPlan } from "./plan";
import type { CaptionModelPrefs } from "../captions/prefs";
import { AUTOMATION_TRANSCRIPTION_DEFAULTS, EDITOR_TRANSCRIPTION_DEFAULTS, transcriptionChoices, type TranscriptionDefaults } from "./choices";
import { automationCaptionPlan, editorPlanSources, type PlanEditorJob } from "./planBuilders";

const word = (start: number, end: number, text: string) => ({ start, end, text });

/** A segment from its words, as the core answers it. */
function segment(...words: ReturnType<typeof word>[]): TranscriptSegment {
  return { start: words[0]!.start, end: words[words.length - 1]!.end, text: words.map((w) => w.text).join(" "), words };
}

const basePlan: TranscriptionPlan = {
  mainSkip: false,
  mainMutedRanges: [],
  extraSources: [],
  model: "base",
  language: "pt",
  useGpu: false,
  resourceUsage: "medium",
  vad: false,
  wordTimestamps: true,
  sourceRel: "edits/main.mp4",
  durationSeconds: 30,
};

/** Answers by source; a source missing from the table fails as the core would. */
function coreByFile(table: Record<string, TranscriptResult>) {
  const calls: TranscribeOptions[] = [];
  const transcribe = vi.fn(async (options: TranscribeOptions) => {
    calls.push(options);
    const answer = table[options.sourceRel];
    if (!answer) throw "A transcrição falhou.";
    return structuredClone(answer);
  });
  return { transcribe, calls };
}

describe("runCaptionTranscription", () => {
  it("drops muted words, rebuilds what is left and takes the main answer's language and length", async () => {
    const { transcribe, calls } = coreByFile({
      "edits/main.mp4": {
        language: "en",
        durationSeconds: 12,
        segments: [segment(word(0, 1, "all"), word(1, 2, "muted")), segment(word(4, 5, "kept"), word(5, 6, "cut"), word(6, 7, "too"))],
      },
    });
    const result = await runCaptionTranscription(transcribe, { ...basePlan, mainMutedRanges: [{ start: 0, end: 2 }, { start: 5.4, end: 5.6 }] }, () => false);
    expect(calls[0]).toEqual({ model: "base", language: "pt", wordTimestamps: true, useGpu: false, resourceUsage: "medium", vad: false, sourceRel: "edits/main.mp4", durationSeconds: 30, startSeconds: null, endSeconds: null });
    expect(result.language).toBe("en");
    expect(result.durationSeconds).toBe(12);
    expect(result.segments).toEqual([{ start: 4, end: 7, text: "kept too", words: [word(4, 5, "kept"), word(6, 7, "too")] }]);
  });

  it("places every extra source on the output: a whole muted main, a track at 20 s, a 4 s loop, a failing source", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { transcribe, calls } = coreByFile({
      "/audios/voice.mp3": { language: "pt", durationSeconds: 10, segments: [segment(word(1, 2, "faixa"))] },
      "/regions/loop.mp4": { language: "pt", durationSeconds: 4, segments: [segment(word(0.5, 1, "eco")), segment(word(3.5, 3.9, "fim"))] },
    });
    const plan: TranscriptionPlan = {
      ...basePlan,
      mainSkip: true,
      extraSources: [
        { path: "/regions/broken.mp4", durationSeconds: 5, inStart: 0, inEnd: 5, outputStart: 0, outputDur: 5, muted: [] },
        { path: "/audios/voice.mp3", durationSeconds: 10, inStart: 0, inEnd: 10, outputStart: 20, outputDur: 10, muted: [] },
        { path: "/regions/loop.mp4", durationSeconds: 4, inStart: 2, inEnd: 6, outputStart: 0, outputDur: 10, muted: [] },
      ],
    };
    const result = await runCaptionTranscription(transcribe, plan, () => false);
    expect(calls.map((c) => c.sourceRel)).toEqual(["/regions/broken.mp4", "/audios/voice.mp3", "/regions/loop.mp4"]);
    expect(calls[2]).toMatchObject({ startSeconds: 2, endSeconds: 6, durationSeconds: 4 });
    expect(warn).toHaveBeenCalledWith("[caption] source transcription failed, skipping", "A transcrição falhou.");
    // The loop plays at 0, 4 and 8 s; its last "fim" would sit at 11.5 s, past the scene's end.
    expect(result.segments.map((s) => [s.start, s.text])).toEqual([
      [0.5, "eco"],
      [3.5, "fim"],
      [4.5, "eco"],
      [7.5, "fim"],
      [8.5, "eco"],
      [21, "faixa"],
    ]);
    expect(result.language).toBe("pt");
    expect(result.durationSeconds).toBe(30);
  });

  it("stops before the next source once cancelled", async () => {
    const { transcribe, calls } = coreByFile({ "edits/main.mp4": { language: "pt", durationSeconds: 3, segments: [] } });
    const source = { path: "/a.mp3", durationSeconds: 1, inStart: 0, inEnd: 1, outputStart: 0, outputDur: 1, muted: [] };
    let cancelled = false;
    const run = runCaptionTranscription(
      async (options) => {
        cancelled = true;
        return transcribe(options);
      },
      { ...basePlan, extraSources: [source, source] },
      () => cancelled,
    );
    await run;
    expect(calls).toHaveLength(1);
  });
});

describe("plan builders", () => {
  it("reads the edit's sound: master volume, muted ranges, region videos and added audios", async () => {
    const { installStandInCore, removeCore } = await import("../../testing/standInCore");
    installStandInCore({
      handlers: {
        region_video_path: ({ file }) => {
          if (file === "gone.mp4") throw "Vídeo de região não encontrado: gone.mp4";
          return `/data/region-videos/${String(file)}`;
        },
        audio_file_path: ({ file }) => `/data/audios/${String(file)}`,
        stage_editor_file: ({ scope, ext }) => `/data/staging/${String(scope)}.${String(ext)}`,
      },
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const job: PlanEditorJob = {
      audioMasterVolume: 0,
      audioRanges: [
        { startSeconds: 1, endSeconds: 2, volume: 0 },
        { startSeconds: 3, endSeconds: 4, volume: 0.5 },
      ],
      keyframes: [
        { startSeconds: 10, endSeconds: 16, rows: [{ regions: [{ videoFile: "talk.mp4", videoStart: 2, videoAudioRanges: [{ startSeconds: 1, endSeconds: 3, volume: 0 }] }, { videoFile: "quiet.mp4", videoVolume: 0 }] }] },
        { startSeconds: 0, endSeconds: 4, regions: [{ videoFile: "gone.mp4" }, { videoFile: "short.mp4", videoStart: -1, videoEnd: 2 }] },
      ],
      audios: [
        { file: "music.mp3", startSeconds: 20, endSeconds: 30, ranges: [{ startSeconds: 2, endSeconds: 3, volume: 0.001 }] },
        { previewBase64: "AAAA", startSeconds: 5, endSeconds: 5 },
        { file: "silent.mp3", startSeconds: 0, endSeconds: 4, volume: 0 },
        { startSeconds: 0, endSeconds: 1 },
      ],
    };
    const plan = await editorPlanSources(job);
    removeCore();
    expect(plan.mainSkip).toBe(true);
    expect(plan.mainMutedRanges).toEqual([{ start: 1, end: 2 }]);
    expect(plan.extraSources).toEqual([
      { path: "/data/region-videos/talk.mp4", durationSeconds: 6, inStart: 2, inEnd: 8, outputStart: 0, outputDur: 6, muted: [{ start: 0, end: 1 }] },
      { path: "/data/region-videos/short.mp4", durationSeconds: 2, inStart: 0, inEnd: 2, outputStart: 6, outputDur: 4, muted: [] },
      { path: "/data/audios/music.mp3", durationSeconds: 10, inStart: 0, inEnd: 10, outputStart: 20, outputDur: 10, muted: [{ start: 2, end: 3 }] },
      { path: "/data/staging/audio.mp3", durationSeconds: 0.05, inStart: 0, inEnd: 0.05, outputStart: 5, outputDur: 0.05, muted: [] },
    ]);
  });

  it("an automation's recipe takes the saved preferences or its defaults", () => {
    const source = { sourceRel: "edits/a.mp4", durationSeconds: 42 };
    expect(automationCaptionPlan({}, source)).toEqual({ ...basePlan, model: "base", language: "auto", sourceRel: "edits/a.mp4", durationSeconds: 42 });
    expect(automationCaptionPlan({ model: "small", language: "en", accel: "gpu", resourceUsage: "idle" }, source)).toMatchObject({ model: "small", language: "en", useGpu: true, resourceUsage: "idle" });
  });

  it("the editor's and an automation's panels and runs read saved choices by one rule, each with its own defaults", () => {
    const damaged = { model: "", accel: "turbo", resourceUsage: "all" } as unknown as CaptionModelPrefs;
    expect(
      [
        [{}, EDITOR_TRANSCRIPTION_DEFAULTS],
        [{ accel: "cpu" }, EDITOR_TRANSCRIPTION_DEFAULTS],
        [damaged, EDITOR_TRANSCRIPTION_DEFAULTS],
        [{}, AUTOMATION_TRANSCRIPTION_DEFAULTS],
        [{ accel: "gpu" }, AUTOMATION_TRANSCRIPTION_DEFAULTS],
        [{ model: "small", accel: "gpu", resourceUsage: "idle" }, AUTOMATION_TRANSCRIPTION_DEFAULTS],
      ].map(([prefs, defaults]) => transcriptionChoices(prefs as CaptionModelPrefs, defaults as TranscriptionDefaults)),
    ).toEqual([
      { model: "large-v3", accel: "gpu", resourceUsage: "maximum" },
      { model: "large-v3", accel: "cpu", resourceUsage: "medium" },
      { model: "large-v3", accel: "gpu", resourceUsage: "maximum" },
      { model: "base", accel: "cpu", resourceUsage: "medium" },
      { model: "base", accel: "gpu", resourceUsage: "medium" },
      { model: "small", accel: "gpu", resourceUsage: "idle" },
    ]);
    expect(automationCaptionPlan(damaged, { sourceRel: "edits/a.mp4", durationSeconds: 1 })).toMatchObject({ model: "base", useGpu: false, resourceUsage: "medium" });
  });
});
