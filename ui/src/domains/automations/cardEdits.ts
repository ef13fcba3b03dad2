// The edits of the card editor on a card's own settings (its `data`), and the
// settings a card shows when it has none of its own yet.
import { defaultChatBox, type ChatBoxDraft } from "../chatBoxes/model";
import type { RegionGrade } from "../editor/grade";
import type { SceneTransition } from "../editor/scenes";
import type { RegionTransition } from "../editor/transition";
import type { AutomationCard } from "./model";
import { cardData, DEFAULT_TEXT_STYLE, FALLBACK_LAYER, LAYER_SOURCE_FIELD, sceneFromPreset, withCardData, type CardScene, type LayerBox, type ScenePresetLike } from "./registry";
import { findSourceEntry, type AutomationSources, type SourceEntry } from "./sources";

type Config = Record<string, unknown>;
type Data = Record<string, unknown>;

const isObject = (value: unknown): value is Data => value !== null && typeof value === "object" && !Array.isArray(value);

/** Sets (or, given undefined, removes) one key of the card's data; data left empty goes away. */
export function withDataKey(config: Config, key: string, value: unknown): Config {
  const data: Data = { ...(cardData({ config }) ?? {}) };
  if (value === undefined) delete data[key];
  else data[key] = value;
  return withCardData(config, Object.keys(data).length > 0 ? data : null);
}

/** The saved preset a card names under a legacy key, by id and then by name. */
const legacyPreset = (card: AutomationCard, key: string, entries: readonly SourceEntry[]): Data | null => {
  const value = findSourceEntry(entries, card.config[key])?.value;
  return isObject(value) ? value : null;
};

/** The saved scene a scene card names under its legacy `preset`, as a card scene. */
export function savedSceneOf(card: AutomationCard, presets: readonly SourceEntry[] = []): CardScene | null {
  const saved = legacyPreset(card, "preset", presets);
  return saved && Array.isArray(saved.rows) ? sceneFromPreset(saved as ScenePresetLike) : null;
}

/** The scene a scene card frames: its own, else the saved scene its legacy `preset` names. */
export function sceneOfCard(card: AutomationCard, presets: readonly SourceEntry[] = []): CardScene | null {
  const own = cardData(card);
  if (own && Array.isArray(own.rows)) return own as unknown as CardScene;
  return savedSceneOf(card, presets);
}

/** The grade a card applies: its own, else the saved look its legacy `gradePreset` names. */
export function gradeOfCard(card: AutomationCard, presets: readonly SourceEntry[] = []): RegionGrade | undefined {
  const own = cardData(card)?.grade;
  if (isObject(own)) return own as unknown as RegionGrade;
  const saved = legacyPreset(card, "gradePreset", presets)?.grade;
  return isObject(saved) ? (saved as unknown as RegionGrade) : undefined;
}

export function transitionOfCard(card: AutomationCard, presets: readonly SourceEntry[] = []): RegionTransition | undefined {
  const own = cardData(card)?.transition;
  if (isObject(own)) return own as unknown as RegionTransition;
  const saved = legacyPreset(card, "transitionPreset", presets)?.transition;
  return isObject(saved) ? (saved as unknown as RegionTransition) : undefined;
}

export const SEAM_MIN = 0.1;
export const SEAM_MAX = 3;
export const SEAM_STEP = 0.05;
export const SEAM_DEFAULT = 0.6;

/** A seam length on the slider's grid, within its bounds. */
export function seamDuration(value: number): number {
  if (!Number.isFinite(value)) return SEAM_DEFAULT;
  const stepped = Math.round(value / SEAM_STEP) * SEAM_STEP;
  return Number(Math.min(SEAM_MAX, Math.max(SEAM_MIN, stepped)).toFixed(2));
}

export function seamOfCard(card: AutomationCard): SceneTransition | null {
  const seam = cardData(card)?.seam;
  return isObject(seam) && typeof seam.kind === "string" ? { kind: seam.kind as SceneTransition["kind"], duration: seamDuration(Number(seam.duration)) } : null;
}

/** Chooses how joined cuts meet: null is a plain cut. */
export const withSeam = (config: Config, seam: SceneTransition | null): Config =>
  withDataKey(config, "seam", seam ? { kind: seam.kind, duration: seamDuration(seam.duration) } : null);

/** The chat box a card burns: its own, else a default one lasting the reference video. */
export function chatBoxOfCard(card: AutomationCard, seconds: number): ChatBoxDraft {
  const fresh = defaultChatBox(crypto.randomUUID(), "chat", Math.max(1, seconds));
  const own = cardData(card)?.box;
  return isObject(own) ? ({ ...fresh, ...own } as ChatBoxDraft) : fresh;
}

/** The box's backdrop as one CSS colour: its colour with its opacity as the alpha byte. */
export function chatBackdrop(box: Pick<ChatBoxDraft, "bgColor" | "bgOpacity">): string {
  const alpha = Math.round(Math.min(1, Math.max(0, box.bgOpacity)) * 255);
  return `${box.bgColor}${alpha.toString(16).padStart(2, "0")}`;
}

/** The caption design a card burns: its own, else the one of the caption preset its legacy `style` names. */
export function captionDesignOfCard(card: AutomationCard, presets: readonly SourceEntry[] = []): Data | null {
  const own = cardData(card)?.design;
  if (isObject(own)) return own;
  const saved = legacyPreset(card, "style", presets)?.style;
  return isObject(saved) ? saved : null;
}

/** The box of a layer card: its own, else the saved asset's position, else the default box. */
export function layerBoxOf(data: Data | null, asset?: { position?: unknown } | null): LayerBox {
  const boxOf = (value: unknown) =>
    isObject(value) && ["x", "y", "width", "height"].every((key) => typeof value[key] === "number" && Number.isFinite(value[key]))
      ? { x: value.x as number, y: value.y as number, width: value.width as number, height: value.height as number }
      : null;
  return { ...(boxOf(data) ?? boxOf(asset?.position) ?? FALLBACK_LAYER) };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
export const MIN_LAYER_SIDE = 0.05;

/** A layer box kept inside the frame and no smaller than a twentieth of it. */
export function keepInFrame(box: Pick<LayerBox, "x" | "y" | "width" | "height">): Pick<LayerBox, "x" | "y" | "width" | "height"> {
  const width = clamp(box.width, MIN_LAYER_SIDE, 1);
  const height = clamp(box.height, MIN_LAYER_SIDE, 1);
  return { x: clamp(box.x, 0, 1 - width), y: clamp(box.y, 0, 1 - height), width, height };
}

/** Moves or resizes a layer card's box; its window and own style stay. */
export function withLayerBox(card: AutomationCard, box: Pick<LayerBox, "x" | "y" | "width" | "height">, asset?: { position?: unknown } | null): Config {
  const data = cardData(card);
  return withCardData(card.config, { ...layerBoxOf(data, asset), ...(data ?? {}), ...keepInFrame(box) });
}

/**
 * Gives a text or shape card its own style, or a media card its image settings.
 * Text replaces an own shape and the reverse; the words typed also become the card's content.
 * Image settings drop the layer's own transition.
 */
export function withOwnStyle(card: AutomationCard, key: "text" | "shape" | "image", style: Data, asset?: { position?: unknown } | null): Config {
  const data: Data = { ...layerBoxOf(cardData(card), asset), ...(cardData(card) ?? {}), [key]: style };
  if (key === "text") delete data.shape;
  if (key === "shape") delete data.text;
  if (key === "image") delete data.transition;
  const config = withCardData(card.config, data);
  if (key === "text" && typeof style.text === "string") config.content = style.text;
  return config;
}

/** Whether a layer card draws a saved asset (as opposed to a style of its own, or nothing). */
export function hasLayerAsset(card: AutomationCard): boolean {
  const field = LAYER_SOURCE_FIELD[card.kind];
  return field !== undefined && typeof card.config[field] === "string" && (card.config[field] as string).trim() !== "";
}

export { DEFAULT_TEXT_STYLE };

export const DEFAULT_SHAPE_STYLE = {
  variant: "rectangle",
  color: "#3b82f6",
  radiusTL: 0,
  radiusTR: 0,
  radiusBR: 0,
  radiusBL: 0,
  borderWidth: 0,
  borderColor: "#000000",
};

export const DEFAULT_IMAGE_SETTINGS = { borderRadius: 0, borderWidth: 0, borderColor: "#000000" };

/** The own style a layer card's controls start from. */
export function ownStyleOf(card: AutomationCard, key: "text" | "shape" | "image"): Data {
  const current = cardData(card)?.[key];
  const base = key === "text" ? DEFAULT_TEXT_STYLE : key === "shape" ? DEFAULT_SHAPE_STYLE : DEFAULT_IMAGE_SETTINGS;
  const start: Data = { ...base, ...(isObject(current) ? current : {}) };
  if (key === "text" && !isObject(current) && typeof card.config.content === "string") start.text = card.config.content;
  return start;
}

/** The saved asset a layer card names, among its source's entries. */
export function layerEntryOf(card: AutomationCard, sources: AutomationSources): SourceEntry | undefined {
  const field = LAYER_SOURCE_FIELD[card.kind];
  const list = card.kind === "media" ? sources.media : card.kind === "text" ? sources.textAssets : sources.shapeAssets;
  return field ? findSourceEntry(list, card.config[field]) : undefined;
}
