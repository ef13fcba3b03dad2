// The caption panel's transcription: its choices (kept in the caption preferences), whether a run is
// possible, the run through the plan, and cancelling it.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../core/bridge";
import { getCaptionModelPrefs, saveCaptionModelPrefs } from "../captions/prefs";
import { EDITOR_TRANSCRIPTION_DEFAULTS, resourceUsageOf, savedChoices, type Acceleration, type TranscriptionDefaults } from "./choices";
import { useWhisper } from "./hooks";
import { transcribeProgress } from "./store";
import type { ResourceUsage, TranscriptResult } from "./model";
import { EMPTY_PLAN_SOURCES, runCaptionTranscription, type PlanSources } from "./plan";

export const CAPTION_LANGUAGES = ["pt", "en", "es", "fr", "de", "it", "ja"] as const;
export type CaptionLanguage = (typeof CAPTION_LANGUAGES)[number];
export type { Acceleration } from "./choices";

export const isCaptionLanguage = (value: unknown): value is CaptionLanguage => (CAPTION_LANGUAGES as readonly unknown[]).includes(value);

export const PREPARE_FAILED_TEXT = "Falha ao preparar o áudio para transcrição.";

export interface CaptionSource {
  sourceRel: string;
  durationSeconds: number;
  startSeconds?: number | null;
  endSeconds?: number | null;
}

export type PlanBuilder = () => Promise<PlanSources | null | undefined> | PlanSources | null | undefined;

export interface CaptionTranscription {
  model: string;
  setModel: (model: string) => void;
  language: CaptionLanguage | null;
  setLanguage: (language: CaptionLanguage) => void;
  acceleration: Acceleration;
  setAcceleration: (acceleration: Acceleration) => void;
  resourceUsage: ResourceUsage;
  setResourceUsage: (usage: ResourceUsage) => void;
  canRun: boolean;
  running: boolean;
  error: string | null;
  result: TranscriptResult | null;
  run: () => Promise<void>;
  cancel: () => void;
}

/** `defaults`: what the run this panel sets up takes where nothing is saved. */
export function useCaptionTranscription(source: CaptionSource | null, planBuilder?: PlanBuilder, defaults: TranscriptionDefaults = EDITOR_TRANSCRIPTION_DEFAULTS): CaptionTranscription {
  const whisper = useWhisper();
  const [model, setModelState] = useState(defaults.model);
  const [language, setLanguageState] = useState<CaptionLanguage | null>(null);
  const [acceleration, setAccelerationState] = useState<Acceleration>(defaults.accel);
  const [pickedUsage, setPickedUsage] = useState<ResourceUsage | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<TranscriptResult | null>(null);
  const cancelled = useRef(false);
  const runningRef = useRef(false);

  useEffect(() => {
    let live = true;
    getCaptionModelPrefs().then(
      (prefs) => {
        if (!live) return;
        const saved = savedChoices(prefs);
        if (saved.model) setModelState(saved.model);
        const language = prefs.language;
        if (isCaptionLanguage(language)) setLanguageState((picked) => picked ?? language);
        if (saved.accel) setAccelerationState(saved.accel);
        if (saved.resourceUsage) setPickedUsage(saved.resourceUsage);
      },
      (failure: unknown) => console.error("get_caption_prefs failed", failure),
    );
    return () => {
      live = false;
    };
  }, []);

  const resourceUsage = resourceUsageOf(pickedUsage, acceleration, defaults);
  const setModel = useCallback((next: string) => {
    setModelState(next);
    void saveCaptionModelPrefs({ model: next });
  }, []);
  const setLanguage = useCallback((next: CaptionLanguage) => {
    setLanguageState(next);
    void saveCaptionModelPrefs({ language: next });
  }, []);
  const setAcceleration = useCallback((next: Acceleration) => {
    setAccelerationState(next);
    void saveCaptionModelPrefs({ accel: next });
  }, []);
  const setResourceUsage = useCallback((next: ResourceUsage) => {
    setPickedUsage(next);
    void saveCaptionModelPrefs({ resourceUsage: next });
  }, []);

  const { status } = whisper;
  const modelInstalled = status.models.some((entry) => entry.id === model && entry.installed);
  const canRun = source !== null && model !== "" && language !== null && modelInstalled && status.binaryInstalled && !running && whisper.busy === null;

  const cancel = useCallback(() => {
    cancelled.current = true;
    void whisper.cancelTranscribe();
  }, [whisper.cancelTranscribe]);

  // Leaving the panel stops its run.
  const cancelRef = useRef(cancel);
  cancelRef.current = cancel;
  useEffect(
    () => () => {
      if (runningRef.current) cancelRef.current();
    },
    [],
  );

  const run = useCallback(async () => {
    if (!canRun || source === null || language === null) return;
    cancelled.current = false;
    runningRef.current = true;
    setRunning(true);
    setError(null);
    whisper.clearError();
    setResult(null);
    // The last run's stage would otherwise show until the first event of this one.
    transcribeProgress.set(null);
    try {
      if (!status.alignRuntimeInstalled || !status.alignLangs.includes(language)) {
        await whisper.installAlign(language).catch((failure: unknown) => console.warn("precise-sync download failed, continuing", failure));
      }
      const useGpu = acceleration === "gpu" && status.installedVariant === "vulkan";
      let sources: PlanSources | null | undefined = EMPTY_PLAN_SOURCES;
      if (planBuilder) {
        try {
          sources = await planBuilder();
        } catch (failure) {
          console.error("[caption] plan builder failed", failure);
          sources = null;
        }
      }
      if (!sources) throw PREPARE_FAILED_TEXT;
      const transcript = await runCaptionTranscription(
        whisper.transcribe,
        {
          ...sources,
          model,
          language,
          useGpu,
          resourceUsage,
          vad: false,
          wordTimestamps: true,
          sourceRel: source.sourceRel,
          durationSeconds: source.durationSeconds,
          startSeconds: source.startSeconds ?? null,
          endSeconds: source.endSeconds ?? null,
        },
        () => cancelled.current,
      );
      if (!cancelled.current) setResult(transcript);
    } catch (failure) {
      if (!cancelled.current) setError(errorText(failure));
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  }, [canRun, source, language, status, whisper.clearError, whisper.installAlign, whisper.transcribe, acceleration, planBuilder, model, resourceUsage]);

  return {
    model,
    setModel,
    language,
    setLanguage,
    acceleration,
    setAcceleration,
    resourceUsage,
    setResourceUsage,
    canRun,
    running,
    error,
    result,
    run,
    cancel,
  };
}
