// The caption render worker: an edit queued with pending captions gets its caption frames drawn
// and attached. Transcriptions run one at a time across every edit; any failure attaches an empty
// caption set at once, so the render goes on without captions instead of waiting for frames.
import { errorText, invoke } from "../../core/bridge";
import type { CaptionFrames } from "../captionFrames/model";
import type { LibraryItem } from "../library/model";
import type { TranscribeOptions, TranscriptResult } from "../whisper/model";
import { runCaptionTranscription } from "../whisper/plan";
import type { EditorCaptionRecipe } from "./recipe";

export const CAPTION_RENDER_FAILED = "Não foi possível gerar a legenda; o vídeo saiu sem legenda.";

export interface CaptionWorkerDeps {
  transcribe: (options: TranscribeOptions) => Promise<TranscriptResult>;
  rasterize: (recipe: EditorCaptionRecipe["recipe"], width: number, height: number) => Promise<CaptionFrames>;
  /** Shown when the transcription fails; the edit still gets its (empty) captions. */
  notifyFailure: (error: string) => void;
}

const pending = (item: LibraryItem) => item.type === "edit" && (item.status === "queued" || item.status === "processing") && item.editorJob?.captionPending === true;

export interface CaptionRenderWorker {
  /** Handles every pending edit not seen before; answers when their captions are attached. */
  onLibrary: (items: readonly LibraryItem[]) => Promise<void>;
}

export function captionRenderWorker(deps: CaptionWorkerDeps): CaptionRenderWorker {
  const seen = new Set<string>();
  let transcriptions: Promise<unknown> = Promise.resolve();

  // One transcription at a time: each waits for the one before it, whatever its outcome.
  const queued = <T>(run: () => Promise<T>): Promise<T> => {
    const turn = transcriptions.then(run, run);
    transcriptions = turn.catch(() => undefined);
    return turn;
  };

  const attach = (id: string, frames: CaptionFrames) => invoke("attach_editor_captions", { id, frames: frames.frames, blank: frames.blank });

  async function handle(id: string): Promise<void> {
    try {
      const answer = await invoke<EditorCaptionRecipe | null>("get_caption_recipe", { id });
      if (!answer || !answer.recipe) throw "Receita de legenda ausente.";
      let recipe = answer.recipe;
      const plan = answer.transcribePlan;
      if (plan) {
        try {
          const transcript = await queued(() => runCaptionTranscription(deps.transcribe, plan, () => false));
          recipe = { ...recipe, segments: transcript.segments };
        } catch (error) {
          console.error("[caption] render-time transcription failed", error);
          deps.notifyFailure(errorText(error));
          recipe = { ...recipe, segments: [] };
        }
      }
      const frames = await deps.rasterize(recipe, answer.width, answer.height);
      await attach(id, frames);
    } catch (error) {
      console.error("[caption] caption pass failed; attaching none", id, error);
      await attach(id, { frames: [], blank: "" }).catch((failure: unknown) => console.error("attach_editor_captions failed", id, failure));
    }
  }

  return {
    onLibrary(items) {
      const fresh = items.filter((item) => pending(item) && !seen.has(item.id));
      for (const item of fresh) seen.add(item.id);
      return Promise.all(fresh.map((item) => handle(item.id))).then(() => undefined);
    },
  };
}
