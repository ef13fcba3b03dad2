// The caption model preferences the core keeps in "caption.json" (`get_caption_prefs`
// answers {model, style}); the interface stores one field of `model` at a time and
// the core merges it into what is stored.
import { insideShell, invoke } from "../../core/bridge";

export interface CaptionModelPrefs {
  model?: string;
  accel?: "gpu" | "cpu";
  resourceUsage?: "idle" | "medium" | "maximum";
  language?: string;
  /** Older preferences: read as accel "cpu" when "cpu", else "gpu". */
  encoder?: string;
}

const asObject = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

/** The stored model preferences; empty outside the shell or when nothing is stored. */
export async function getCaptionModelPrefs(): Promise<CaptionModelPrefs> {
  if (!insideShell()) return {};
  const answer = asObject(await invoke<unknown>("get_caption_prefs"));
  const model = asObject(answer.model) as CaptionModelPrefs;
  if (model.accel === undefined && typeof model.encoder === "string") return { ...model, accel: model.encoder === "cpu" ? "cpu" : "gpu" };
  return model;
}

/** Stores one changed field; a failure is logged. */
export function saveCaptionModelPrefs(change: Partial<CaptionModelPrefs>): Promise<void> {
  if (!insideShell()) return Promise.resolve();
  return invoke<void>("set_caption_prefs", { model: change }).catch((error: unknown) => {
    console.error("set_caption_prefs failed", error);
  });
}
