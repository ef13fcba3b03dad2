// What a transcription takes: the saved model preferences, else the defaults of the place that
// runs it. The editor's panel and an automation's run differ in their defaults; each panel shows
// the choices its own run will take, read through the same rule.
import type { CaptionModelPrefs } from "../captions/prefs";
import type { ResourceUsage } from "./model";

export type Acceleration = "gpu" | "cpu";

export const RECOMMENDED_MODEL = "large-v3";
const USAGES: readonly ResourceUsage[] = ["idle", "medium", "maximum"];

export interface TranscriptionDefaults {
  model: string;
  accel: Acceleration;
  /** Null: the resource use follows the acceleration ("maximum" with GPU, "medium" with CPU). */
  resourceUsage: ResourceUsage | null;
}

/** The editor transcribes now or at render with the recommended model on the GPU. */
export const EDITOR_TRANSCRIPTION_DEFAULTS: TranscriptionDefaults = { model: RECOMMENDED_MODEL, accel: "gpu", resourceUsage: null };

/** An automation's run, with nothing saved, takes the small model on the CPU at medium use. */
export const AUTOMATION_TRANSCRIPTION_DEFAULTS: TranscriptionDefaults = { model: "base", accel: "cpu", resourceUsage: "medium" };

export interface SavedChoices {
  model: string | null;
  accel: Acceleration | null;
  resourceUsage: ResourceUsage | null;
}

/** The well-formed saved choices; anything else counts as not saved. */
export function savedChoices(prefs: CaptionModelPrefs): SavedChoices {
  const { model, accel, resourceUsage } = prefs as Record<string, unknown>;
  return {
    model: typeof model === "string" && model !== "" ? model : null,
    accel: accel === "gpu" || accel === "cpu" ? accel : null,
    resourceUsage: USAGES.includes(resourceUsage as ResourceUsage) ? (resourceUsage as ResourceUsage) : null,
  };
}

export const resourceUsageOf = (picked: ResourceUsage | null, accel: Acceleration, defaults: TranscriptionDefaults): ResourceUsage =>
  picked ?? defaults.resourceUsage ?? (accel === "gpu" ? "maximum" : "medium");

/** The model, acceleration and resource use a run takes. */
export function transcriptionChoices(prefs: CaptionModelPrefs, defaults: TranscriptionDefaults): { model: string; accel: Acceleration; resourceUsage: ResourceUsage } {
  const saved = savedChoices(prefs);
  const accel = saved.accel ?? defaults.accel;
  return { model: saved.model ?? defaults.model, accel, resourceUsage: resourceUsageOf(saved.resourceUsage, accel, defaults) };
}
