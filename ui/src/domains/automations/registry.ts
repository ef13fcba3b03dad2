// The one table of card kinds: category, options with their defaults, the field a
// card summarises itself by, what it previews and whether it stops a run for a review.
// The core stores kinds and configs without reading them; all meaning lives here.
import { uid, type AutomationCard, type AutomationContext, type AutomationProfile } from "./model";

export type Category = "video" | "edit" | "layers" | "audio" | "publish" | "organize" | "flow";
export type Tone = "violet" | "sky" | "indigo" | "teal" | "emerald" | "amber" | "rose" | "cyan" | "neutral";
export type ReviewKind = "scene" | "layer" | "text" | "overlay" | "caption" | "chat" | "publish";
export type PreviewKind = "scene" | "grade" | "asset" | "overlay" | "caption" | "chat" | "video";
export type FieldType = "text" | "choice" | "switch" | "source" | "networks" | "datetime";
export type SourceName =
  | "videos"
  | "media"
  | "textAssets"
  | "shapeAssets"
  | "overlays"
  | "folders"
  | "captionPresets"
  | "chatPresets"
  | "gradePresets"
  | "transitionPresets"
  | "scenePresets";

export interface ActionField {
  key: string;
  type: FieldType;
  defaultValue: string | boolean;
  placeholder?: string;
  options?: readonly string[];
  source?: SourceName;
  showIf?: { key: string; equals?: string; oneOf?: readonly string[] };
}

export interface ActionSpec {
  kind: string;
  icon: string;
  category: Category;
  tone: Tone;
  summaryField?: string;
  preview?: { kind: PreviewKind; field: string };
  review?: ReviewKind;
  legacy?: true;
  fields: readonly ActionField[];
}

export const CATEGORY_ORDER: readonly Category[] = ["video", "edit", "layers", "audio", "publish", "organize", "flow"];

export const CATEGORY_TONE: Record<Category, Tone> = {
  video: "violet",
  edit: "sky",
  layers: "indigo",
  audio: "teal",
  publish: "emerald",
  organize: "amber",
  flow: "rose",
};

export const TONE_CLASSES: Record<Tone, { tile: string; icon: string }> = {
  violet: { tile: "tone-tile-violet", icon: "tone-icon-violet" },
  sky: { tile: "tone-tile-sky", icon: "tone-icon-sky" },
  indigo: { tile: "tone-tile-indigo", icon: "tone-icon-indigo" },
  teal: { tile: "tone-tile-teal", icon: "tone-icon-teal" },
  emerald: { tile: "tone-tile-emerald", icon: "tone-icon-emerald" },
  amber: { tile: "tone-tile-amber", icon: "tone-icon-amber" },
  rose: { tile: "tone-tile-rose", icon: "tone-icon-rose" },
  cyan: { tile: "tone-tile-cyan", icon: "tone-icon-cyan" },
  neutral: { tile: "tone-tile-neutral", icon: "tone-icon-neutral" },
};

export const CONTEXT_ICONS: Record<AutomationContext, string> = {
  extraction: "scissors",
  recording: "circle-stop",
  download: "arrow-down-to-line",
  upload: "upload",
};

const confirmBefore: ActionField = { key: "confirmBefore", type: "switch", defaultValue: true };
const source = (key: string, name: SourceName): ActionField => ({ key, type: "source", defaultValue: "", source: name });
const text = (key: string, defaultValue: string, placeholder?: string, showIf?: ActionField["showIf"]): ActionField => ({
  key,
  type: "text",
  defaultValue,
  ...(placeholder !== undefined ? { placeholder } : {}),
  ...(showIf ? { showIf } : {}),
});
const choice = (key: string, defaultValue: string, options: readonly string[], showIf?: ActionField["showIf"]): ActionField => ({
  key,
  type: "choice",
  defaultValue,
  options,
  ...(showIf ? { showIf } : {}),
});
const publishTexts: readonly ActionField[] = [
  text("titlePattern", "{titulo}", "{canal} - {titulo}"),
  text("description", "", "{canal} ao vivo em {data}"),
  text("hashtags", "", "#cortes #{canal}"),
];

type Entry = Omit<ActionSpec, "tone">;

const ENTRIES: readonly Entry[] = [
  { kind: "addIntro", category: "video", icon: "panel-top-open", summaryField: "video", preview: { kind: "video", field: "video" }, fields: [source("video", "videos")] },
  { kind: "addOutro", category: "video", icon: "panel-bottom-open", summaryField: "video", preview: { kind: "video", field: "video" }, fields: [source("video", "videos")] },
  { kind: "editPreset", category: "edit", icon: "sparkles", preview: { kind: "scene", field: "preset" }, review: "scene", fields: [confirmBefore] },
  { kind: "grade", category: "edit", icon: "palette", preview: { kind: "grade", field: "gradePreset" }, fields: [] },
  { kind: "transition", category: "edit", icon: "blend", fields: [] },
  { kind: "media", category: "layers", icon: "image", summaryField: "asset", preview: { kind: "asset", field: "asset" }, review: "layer", fields: [source("asset", "media"), confirmBefore] },
  {
    kind: "text",
    category: "layers",
    icon: "type",
    summaryField: "content",
    preview: { kind: "asset", field: "textAsset" },
    review: "text",
    fields: [source("textAsset", "textAssets"), text("content", "{canal}", "{canal}"), confirmBefore],
  },
  { kind: "shape", category: "layers", icon: "shapes", summaryField: "shapeAsset", preview: { kind: "asset", field: "shapeAsset" }, review: "layer", fields: [source("shapeAsset", "shapeAssets"), confirmBefore] },
  { kind: "overlay", category: "layers", icon: "layers", summaryField: "overlayAsset", preview: { kind: "overlay", field: "overlayAsset" }, review: "overlay", fields: [source("overlayAsset", "overlays"), confirmBefore] },
  { kind: "caption", category: "layers", icon: "captions", preview: { kind: "caption", field: "data" }, review: "caption", fields: [confirmBefore] },
  { kind: "chatOverlay", category: "layers", icon: "message-square", preview: { kind: "chat", field: "data" }, review: "chat", fields: [confirmBefore] },
  { kind: "volume", category: "audio", icon: "volume-2", summaryField: "level", fields: [choice("level", "levelMid", ["levelMute", "levelLow", "levelMid", "levelHigh"])] },
  { kind: "describe", category: "publish", icon: "pen-line", summaryField: "titlePattern", legacy: true, fields: publishTexts },
  {
    kind: "publish",
    category: "publish",
    icon: "send",
    summaryField: "networks",
    review: "publish",
    fields: [
      { key: "networks", type: "networks", defaultValue: "" },
      ...publishTexts,
      choice("pubMode", "pubReview", ["pubReview", "pubDirect", "pubSchedule"]),
      { key: "scheduleAt", type: "datetime", defaultValue: "", showIf: { key: "pubMode", equals: "pubSchedule" } },
      choice("visibility", "visPublic", ["visPublic", "visUnlisted", "visPrivate"]),
    ],
  },
  { kind: "moveToFolder", category: "organize", icon: "folder-input", summaryField: "folder", fields: [source("folder", "folders")] },
  { kind: "rename", category: "organize", icon: "tag", summaryField: "pattern", fields: [text("pattern", "{canal} - {data}", "{canal} - {data}")] },
  { kind: "copyTo", category: "organize", icon: "copy", summaryField: "copyFolder", fields: [source("copyFolder", "folders")] },
  { kind: "moveSource", category: "organize", icon: "folder-output", summaryField: "sourceFolder", fields: [source("sourceFolder", "folders")] },
  { kind: "removeSource", category: "organize", icon: "trash-2", fields: [{ key: "onlyIfOk", type: "switch", defaultValue: true }] },
  {
    kind: "condition",
    category: "flow",
    icon: "git-branch",
    fields: [
      choice("condField", "condDuration", ["condDuration", "condName", "condPlatform", "condSize"]),
      choice("condOp", "condGt", ["condGt", "condLt"], { key: "condField", oneOf: ["condDuration", "condSize"] }),
      choice("condOpText", "condContains", ["condContains"], { key: "condField", oneOf: ["condName", "condPlatform"] }),
      text("condSeconds", "60", "60", { key: "condField", equals: "condDuration" }),
      text("condMegabytes", "100", "100", { key: "condField", equals: "condSize" }),
      text("condText", "", "twitch", { key: "condField", oneOf: ["condName", "condPlatform"] }),
    ],
  },
  { kind: "wait", category: "flow", icon: "clock", fields: [text("minutes", "5", "5")] },
];

export const ACTIONS: readonly ActionSpec[] = ENTRIES.map((entry) => ({ ...entry, tone: CATEGORY_TONE[entry.category] }));

const BY_KIND = new Map(ACTIONS.map((spec) => [spec.kind, spec]));

/** The entry of a kind; nothing for "trigger" and for kinds not in the table. */
export const actionSpec = (kind: string): ActionSpec | undefined => BY_KIND.get(kind);

/** Kinds the profile list keeps: the trigger and every registry kind (legacy ones too). */
export const isKnownKind = (kind: string): boolean => kind === "trigger" || BY_KIND.has(kind);

/** The kinds offered for new cards, in registry order. */
export const PALETTE_KINDS: readonly ActionSpec[] = ACTIONS.filter((spec) => !spec.legacy);

export const EDITABLE_KINDS: readonly string[] = ["editPreset", "grade", "transition", "caption", "chatOverlay", "media", "text", "shape"];

export const LAYER_SOURCE_FIELD: Record<string, string> = { media: "asset", text: "textAsset", shape: "shapeAsset" };

export interface LayerBox {
  x: number;
  y: number;
  width: number;
  height: number;
  from?: number;
  to?: number;
  [key: string]: unknown;
}

export const FALLBACK_LAYER: Readonly<LayerBox> = { x: 0.25, y: 0.4, width: 0.5, height: 0.2 };

export function defaultConfig(kind: string): Record<string, unknown> {
  const config: Record<string, unknown> = {};
  for (const field of actionSpec(kind)?.fields ?? []) config[field.key] = field.defaultValue;
  return config;
}

export const newCard = (kind: string, x: number, y: number): AutomationCard => ({ id: uid(kind), kind, x, y, config: defaultConfig(kind) });

export const triggerCard = (): AutomationCard => ({ id: uid("trigger"), kind: "trigger", x: 0, y: 120, config: {} });

export function reviewOf(kind: string, config: Record<string, unknown>): ReviewKind | null {
  const spec = actionSpec(kind);
  if (!spec?.review) return null;
  if (kind === "publish") {
    const mode = config.pubMode === undefined ? "pubReview" : String(config.pubMode);
    return mode === "pubReview" ? "publish" : null;
  }
  return config.confirmBefore === false ? null : spec.review;
}

/** The cards that stop a run for a review, left to right (ties keep card order). */
export function reviewCards(profile: AutomationProfile): AutomationCard[] {
  return profile.cards
    .filter((card) => card.kind !== "trigger" && reviewOf(card.kind, card.config) !== null)
    .map((card, index) => ({ card, index }))
    .sort((a, b) => a.card.x - b.card.x || a.index - b.index)
    .map(({ card }) => card);
}

export function fieldVisible(field: ActionField, config: Record<string, unknown>): boolean {
  const rule = field.showIf;
  if (!rule) return true;
  const raw = config[rule.key];
  const value = raw === undefined || raw === null ? "" : String(raw);
  if (rule.equals !== undefined) return value === rule.equals;
  return rule.oneOf ? rule.oneOf.includes(value) : true;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** The card's own customised settings, or null. */
export function cardData(card: Pick<AutomationCard, "config">): Record<string, unknown> | null {
  const data = card.config.data;
  return isObject(data) ? data : null;
}

export function withCardData(config: Record<string, unknown>, data: Record<string, unknown> | null | undefined): Record<string, unknown> {
  if (data) return { ...config, data };
  const { data: _dropped, ...rest } = config;
  return rest;
}

const copy = <T>(value: T): T => (value === undefined ? value : structuredClone(value));

export interface CardScene {
  rows: unknown[];
  overlay: unknown;
  accentColor?: string;
  outW: number;
  outH: number;
  preserveSource?: boolean;
  zoomDur?: number;
}

export const blankScene = (outW: number, outH: number): CardScene => ({
  rows: [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }],
  overlay: null,
  outW,
  outH,
  preserveSource: true,
});

export interface ScenePresetLike {
  rows?: unknown[];
  overlay?: unknown;
  accentColor?: string;
  outW?: number;
  outH?: number;
  durSeconds?: number;
}

export function sceneFromPreset(preset: ScenePresetLike): CardScene {
  return {
    rows: copy(preset.rows ?? []),
    overlay: preset.overlay ?? null,
    ...(preset.accentColor !== undefined ? { accentColor: preset.accentColor } : {}),
    outW: preset.outW || 1080,
    outH: preset.outH || 1920,
    ...(preset.durSeconds !== undefined ? { zoomDur: preset.durSeconds } : {}),
  };
}

export const gradeFromPreset = (preset: { grade?: unknown }) => ({ grade: copy(preset.grade) });
export const transitionFromPreset = (preset: { transition?: unknown }) => ({ transition: copy(preset.transition) });
export const captionFromPreset = (preset: { style?: unknown }) => ({ design: copy(preset.style) });

/** The editor's default chat box; the chat screens may pass a richer one. */
export function chatFromPreset(preset: Record<string, unknown>, seconds: number, base: Record<string, unknown> = {}) {
  const box: Record<string, unknown> = { ...base, uid: crypto.randomUUID(), name: "chat", startSeconds: 0, endSeconds: Math.max(1, seconds) };
  return { box: { ...box, ...copy(preset) } };
}

/** A text card's style before anything is chosen. */
export const DEFAULT_TEXT_STYLE = {
  text: "",
  fontFamily: "sans-serif",
  fontSize: 96,
  fontWeight: 600,
  textColor: "#ffffff",
  textAlign: "center",
  borderWidth: 0,
  borderColor: "#000000",
};

/** A saved asset as the layer cards read it. */
export interface LayerAsset {
  id: string;
  kind?: string;
  text?: string;
  position?: { x: number; y: number; width: number; height: number } | null;
  textStyle?: Record<string, unknown> | null;
  shapeStyle?: Record<string, unknown> | null;
  shapeVariant?: string | null;
  flipX?: boolean;
  flipY?: boolean;
  rotationDeg?: number;
  opacity?: number;
  objectFit?: string;
  transition?: unknown;
}

const boxOf = (value: unknown): Pick<LayerBox, "x" | "y" | "width" | "height"> | null => {
  if (!isObject(value)) return null;
  const { x, y, width, height } = value;
  return [x, y, width, height].every((n) => typeof n === "number" && Number.isFinite(n))
    ? { x: x as number, y: y as number, width: width as number, height: height as number }
    : null;
};

/** The transforms a saved asset brings to its layer, defaults filled in. */
export const savedLayerTransforms = (asset: LayerAsset) => ({
  flipX: asset.flipX ?? false,
  flipY: asset.flipY ?? false,
  rotationDeg: asset.rotationDeg ?? 0,
  opacity: asset.opacity ?? 1,
  objectFit: asset.objectFit ?? "contain",
  ...(asset.transition !== undefined ? { transition: copy(asset.transition) } : {}),
});

/** Chooses (or clears) the saved asset of a media, text or shape card, with the box and style it brings. */
export function pickLayerAsset(
  kind: string,
  config: Record<string, unknown>,
  data: Record<string, unknown> | null,
  asset: LayerAsset | null,
): { config: Record<string, unknown>; data: Record<string, unknown> | null } {
  const field = LAYER_SOURCE_FIELD[kind];
  if (!field) return { config, data };
  if (!asset) return { config: { ...config, [field]: "" }, data: null };
  const box: Record<string, unknown> = { ...(boxOf(asset.position) ?? boxOf(data) ?? FALLBACK_LAYER) };
  if (data && data.from !== undefined) box.from = data.from;
  if (data && data.to !== undefined) box.to = data.to;
  let next: Record<string, unknown>;
  if (asset.kind === "text" && asset.textStyle) {
    const style = { ...DEFAULT_TEXT_STYLE, ...asset.textStyle };
    next = { ...box, text: style, ...savedLayerTransforms(asset) };
  } else if (asset.kind === "shape" && asset.shapeStyle) {
    const style = asset.shapeStyle;
    const radius = typeof style.borderRadius === "number" ? style.borderRadius : 0;
    next = {
      ...box,
      shape: {
        ...style,
        variant: asset.shapeVariant ?? "rectangle",
        color: style.color ?? "#3b82f6",
        radiusTL: style.radiusTL ?? radius,
        radiusTR: style.radiusTR ?? radius,
        radiusBR: style.radiusBR ?? radius,
        radiusBL: style.radiusBL ?? radius,
        borderWidth: style.borderWidth ?? 0,
        borderColor: style.borderColor ?? "#000000",
      },
      ...savedLayerTransforms(asset),
    };
  } else {
    next = { ...box, ...(asset.transition !== undefined ? { transition: copy(asset.transition) } : {}) };
  }
  const nextConfig: Record<string, unknown> = { ...config, [field]: asset.id };
  if (kind === "text" && asset.text && asset.text.trim() !== "") {
    const content = typeof config.content === "string" ? config.content : "";
    if (content.trim() === "" || content === "{canal}") nextConfig.content = asset.text;
  }
  return { config: nextConfig, data: next };
}

/** The output size of a scene for a source of w × h (1920 × 1080 when unknown). */
export function outputCanvas(scene: Partial<CardScene> | null | undefined, w?: number | null, h?: number | null): { width: number; height: number } {
  const known = typeof w === "number" && typeof h === "number" && w > 0 && h > 0;
  const width = known ? w : 1920;
  const height = known ? h : 1080;
  if (!scene || scene.preserveSource === true) return { width, height };
  return { width: scene.outW || width, height: scene.outH || height };
}
