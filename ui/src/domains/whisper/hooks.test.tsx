import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";
import type { WhisperStatus } from "./model";

let page: Rendered | undefined;

freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const READY: WhisperStatus = {
  binaryInstalled: true,
  installedVariant: "vulkan",
  vadInstalled: true,
  alignRuntimeInstalled: true,
  alignLangs: ["pt"],
  whisperPath: "/data/tools/whisper",
  models: [
    { id: "large-v3", label: "Large v3", approxBytes: 3_100_000_000, installed: true },
    { id: "base", label: "Base", approxBytes: 148_000_000, installed: false },
  ],
};

const TRANSCRIPT = { language: "pt", durationSeconds: 2, segments: [{ start: 0, end: 2, text: "Olá", words: [{ start: 0, end: 2, text: "Olá" }] }] };

async function mount<T>(use: () => T) {
  const { render } = await import("../../testing/render");
  const seen: { current?: T } = {};
  function Probe() {
    seen.current = use();
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("useWhisper marks an install busy for its run, then clears it with the progress; a failure keeps the text", async () => {
  const standIn = installStandInCore({
    hold: ["install_whisper_model"],
    handlers: { get_whisper_status: () => READY, install_whisper_model: () => null, uninstall_whisper: () => { throw "Erro ao remover whisper: ocupado"; } },
  });
  const hooks = await import("./hooks");
  const seen = await mount(hooks.useWhisper);
  const { settle } = await import("../../testing/render");
  expect(seen.current!.status.models).toHaveLength(2);

  let installed: Promise<void> | undefined;
  await settle(() => {
    installed = seen.current!.installModel("base");
  });
  expect(seen.current!.busy).toBe("base");
  await settle(() => standIn.fire("whisper://progress", { step: "base", phase: "download", downloaded: 10, total: 100 }));
  expect(seen.current!.installProgress).toMatchObject({ downloaded: 10 });
  await settle(async () => {
    await standIn.release("install_whisper_model");
    await installed;
  });
  expect(seen.current!.busy).toBeNull();
  expect(seen.current!.installProgress).toBeNull();
  expect(standIn.log.find((entry) => entry.name === "install_whisper_model")?.args).toEqual({ id: "base" });

  let refusal: unknown;
  await settle(() => seen.current!.uninstallWhisper().catch((error: unknown) => (refusal = error)));
  expect(refusal).toBe("Erro ao remover whisper: ocupado");
  expect(seen.current!.error).toBe("Erro ao remover whisper: ocupado");
  expect(seen.current!.busy).toBeNull();

  await settle(() => standIn.fire("whisper://transcribe", { stage: "transcribing", percent: 40 }));
  expect(seen.current!.transcribeProgress).toEqual({ stage: "transcribing", percent: 40 });
});

it("the caption panel runs the plan with its choices and fails clearly when the plan cannot be built", async () => {
  const standIn = installStandInCore({
    state: { captionPrefs: { model: { model: "large-v3", accel: "gpu" }, style: null } },
    handlers: { get_whisper_status: () => READY, transcribe_video: () => TRANSCRIPT },
  });
  const { useCaptionTranscription, PREPARE_FAILED_TEXT } = await import("./captionTranscription");
  let builder: () => Promise<null | { mainSkip: boolean; mainMutedRanges: never[]; extraSources: never[] }> = async () => null;
  const source = { sourceRel: "edits/a.mp4", durationSeconds: 2, startSeconds: 1, endSeconds: 3 };
  const seen = await mount(() => useCaptionTranscription(source, () => builder()));
  const { settle } = await import("../../testing/render");
  expect(seen.current!.canRun).toBe(false); // no language yet
  await settle(() => seen.current!.setLanguage("pt"));
  expect(seen.current!.resourceUsage).toBe("maximum"); // follows the gpu choice
  expect(seen.current!.canRun).toBe(true);

  vi.spyOn(console, "error").mockImplementation(() => {});
  await settle(() => seen.current!.run());
  expect(seen.current!.error).toBe(PREPARE_FAILED_TEXT);
  expect(standIn.invoked()).not.toContain("transcribe_video");

  builder = async () => ({ mainSkip: false, mainMutedRanges: [], extraSources: [] });
  await settle(() => seen.current!.run());
  expect(seen.current!.error).toBeNull();
  expect(seen.current!.result).toEqual(TRANSCRIPT);
  expect(standIn.log.find((entry) => entry.name === "transcribe_video")?.args).toEqual({
    options: { model: "large-v3", language: "pt", wordTimestamps: true, useGpu: true, resourceUsage: "maximum", vad: false, sourceRel: "edits/a.mp4", durationSeconds: 2, startSeconds: 1, endSeconds: 3 },
  });
  expect(standIn.invoked()).not.toContain("install_align_model"); // "pt" is installed

  await settle(() => seen.current!.setAcceleration("cpu"));
  expect(seen.current!.resourceUsage).toBe("medium");
  expect(standIn.state.captionPrefs.model).toMatchObject({ accel: "cpu" });
});

it("the chosen language is saved alone and comes back in the next panel; an unknown saved one is not offered", async () => {
  const standIn = installStandInCore({ handlers: { get_whisper_status: () => READY } });
  const { useCaptionTranscription } = await import("./captionTranscription");
  const { settle, render } = await import("../../testing/render");
  const first = await mount(() => useCaptionTranscription(null));
  expect(first.current!.language).toBeNull();
  await settle(() => first.current!.setLanguage("es"));
  expect(standIn.log.filter((entry) => entry.name === "set_caption_prefs").map((entry) => entry.args)).toEqual([{ model: { language: "es" }, style: null }]);
  page?.unmount();

  const again: { current?: ReturnType<typeof useCaptionTranscription> } = {};
  function Probe() {
    again.current = useCaptionTranscription(null);
    return null;
  }
  page = await render(<Probe />);
  await settle();
  expect(again.current!.language).toBe("es");

  standIn.state.captionPrefs = { model: { language: "xx" }, style: null };
  page.unmount();
  page = await render(<Probe />);
  await settle();
  expect(again.current!.language).toBeNull();
});

it("a cancelled run shows neither an error nor a result, and leaving the panel cancels its run", async () => {
  const standIn = installStandInCore({
    hold: ["transcribe_video"],
    handlers: {
      get_whisper_status: () => ({ ...READY, alignLangs: [] }),
      install_align_model: () => {
        throw "sem rede";
      },
      cancel_transcription: () => null,
    },
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const { useCaptionTranscription } = await import("./captionTranscription");
  const seen = await mount(() => useCaptionTranscription({ sourceRel: "edits/a.mp4", durationSeconds: 2 }));
  const { settle } = await import("../../testing/render");
  await settle(() => seen.current!.setLanguage("en"));

  let running: Promise<void> | undefined;
  await settle(() => {
    running = seen.current!.run();
  });
  expect(console.warn).toHaveBeenCalledWith("precise-sync download failed, continuing", "sem rede");
  expect(seen.current!.running).toBe(true);
  await settle(() => seen.current!.cancel());
  await settle(async () => {
    await standIn.release("transcribe_video", { error: "Transcrição cancelada." });
    await running;
  });
  expect(seen.current!.running).toBe(false);
  expect(seen.current!.error).toBeNull();
  expect(seen.current!.result).toBeNull();
  expect(standIn.invoked().filter((name) => name === "cancel_transcription")).toHaveLength(1);

  await settle(() => {
    running = seen.current!.run();
  });
  page!.unmount();
  page = undefined;
  expect(standIn.invoked().filter((name) => name === "cancel_transcription")).toHaveLength(2);
});

it("a run starts with no progress of the one before it", async () => {
  const standIn = installStandInCore({ hold: ["transcribe_video"], handlers: { get_whisper_status: () => READY, transcribe_video: () => TRANSCRIPT } });
  const { useCaptionTranscription } = await import("./captionTranscription");
  const { useWhisper } = await import("./hooks");
  const seen = await mount(() => ({ run: useCaptionTranscription({ sourceRel: "edits/a.mp4", durationSeconds: 2 }), whisper: useWhisper() }));
  const { settle } = await import("../../testing/render");
  await settle(() => seen.current!.run.setLanguage("pt"));
  await settle(() => standIn.fire("whisper://transcribe", { stage: "done", percent: 100 }));
  expect(seen.current!.whisper.transcribeProgress).toEqual({ stage: "done", percent: 100 });
  let running: Promise<void> | undefined;
  await settle(() => {
    running = seen.current!.run.run();
  });
  expect(seen.current!.run.running).toBe(true);
  expect(seen.current!.whisper.transcribeProgress).toBeNull();
  await settle(async () => {
    await standIn.release("transcribe_video");
    await running;
  });
  expect(seen.current!.run.result).toEqual(TRANSCRIPT);
});
