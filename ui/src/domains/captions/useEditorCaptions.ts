// The editor's caption state: the transcription, the transcript it gave, the transcribe-on-render
// switch with its sample, the caption editor, and the recipe sent at submit.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useCaptionTranscription, type CaptionSource } from "../whisper/captionTranscription";
import { useWhisper } from "../whisper/hooks";
import type { TranscriptResult } from "../whisper/model";
import type { PlanSources } from "../whisper/plan";
import { sampleTranscript } from "./cues";
import { captionRecipeForSubmit, captionsExpected } from "./recipe";
import { useCaptionEditor } from "./useCaptionEditor";
import { useSampleClock } from "./useSampleClock";

export interface EditorCaptionsInput {
  source: CaptionSource | null;
  /** The heard sources of the edit as it stands. */
  planSources: () => Promise<PlanSources | null>;
  output: { width: number; height: number } | null;
  currentTime: number;
  paused: boolean;
  /** The captions tab is open (the sample plays only then). */
  tabOpen: boolean;
  onSeek: (time: number) => void;
}

export function useEditorCaptions(input: EditorCaptionsInput) {
  const { t } = useTranslation();
  const { status } = useWhisper();
  const transcription = useCaptionTranscription(input.source, input.planSources);
  const [transcript, setTranscript] = useState<TranscriptResult | null>(null);
  const [transcribeOnRender, setTranscribeOnRender] = useState(true);
  const [editingSample, setEditingSample] = useState(false);

  // A finished run's transcript; the player goes to its first caption once.
  const lastResult = useRef<TranscriptResult | null>(null);
  const onSeek = useRef(input.onSeek);
  onSeek.current = input.onSeek;
  useEffect(() => {
    const result = transcription.result;
    if (!result || result === lastResult.current) return;
    lastResult.current = result;
    setTranscript(result);
    const first = result.segments.find((segment) => segment.words.length > 0 || segment.text.trim() !== "");
    if (first) onSeek.current(first.words[0]?.start ?? first.start);
  }, [transcription.result]);

  const modelInstalled = status.models.some((m) => m.id === transcription.model && m.installed);
  const installed = status.binaryInstalled && modelInstalled;
  const active = transcription.language !== null && installed;

  // The sample loops on its own clock while the tab shows it.
  const sample = useMemo(() => sampleTranscript(t("caption.sampleText")), [t]);
  const sampleClock = useSampleClock(transcript === null && editingSample && input.tabOpen);

  const output = input.output ?? { width: 1920, height: 1080 };
  const editor = useCaptionEditor({
    transcript: transcript ?? (editingSample ? sample : null),
    width: output.width,
    height: output.height,
    currentTime: input.currentTime,
    highlightTime: transcript === null && editingSample ? sampleClock : undefined,
    resetKey: input.source?.sourceRel,
    paused: input.paused,
  });

  const forget = useCallback(() => {
    setTranscript(null);
    lastResult.current = null;
  }, []);

  const recipeForSubmit = useCallback(
    () =>
      captionRecipeForSubmit({
        output: input.output,
        transcript,
        transcribeOnRender,
        active,
        source: input.source,
        planSources: input.planSources,
        options: {
          model: transcription.model,
          language: transcription.language ?? "auto",
          useGpu: transcription.acceleration === "gpu" && status.installedVariant === "vulkan",
          resourceUsage: transcription.resourceUsage,
        },
        style: editor.style,
        keys: editor.keys,
      }),
    [input.output, input.source, input.planSources, transcript, transcribeOnRender, active, transcription, status.installedVariant, editor.style, editor.keys],
  );

  return {
    transcription,
    transcript,
    forget,
    transcribeOnRender,
    setTranscribeOnRender,
    editingSample,
    setEditingSample,
    installed,
    active,
    expected: captionsExpected({ transcript, transcribeOnRender, active }),
    /** The caption editor shows: on the transcript, or on the sample of the render mode. */
    editorOpen: transcript !== null || (editingSample && transcribeOnRender && active),
    editor,
    recipeForSubmit,
  };
}

export type EditorCaptions = ReturnType<typeof useEditorCaptions>;
