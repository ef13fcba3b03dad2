// The caption editor's style: its defaults, how a saved or partial style fills them in, what is
// remembered across editors, and the job style the rasterizer draws.
import { CUSTOM_RAINBOW, DEFAULT_CAPTION_FAMILY, type CaptionStyle, type RainbowMode } from "../captionFrames/model";

export const DEFAULT_CAPTION_FONT = DEFAULT_CAPTION_FAMILY;
export const DEFAULT_CAPTION_COLOR = "#ffffff";
export const DEFAULT_HIGHLIGHT_COLOR = "#22c55e";
export const DEFAULT_RAINBOW_CUSTOM = CUSTOM_RAINBOW;
export const CHUNK_OPTIONS = [1, 2, 3, 4, 5, 6, 8] as const;
export const FONT_SIZE_MIN = 16;
export const FONT_SIZE_MAX = 400;

export interface CaptionShadow {
  enabled: boolean;
  color: string;
  blur: number;
  offsetX: number;
  offsetY: number;
  opacity: number;
}

export interface CaptionBoxStyle {
  enabled: boolean;
  color: string;
  /** Percent of the font size. */
  radius: number;
  opacity: number;
  /** Percent of the font size. */
  pad: number;
}

export type GlowTarget = "both" | "caption" | "highlight";

export interface CaptionGlow {
  enabled: boolean;
  color: string;
  radius: number;
  target: GlowTarget;
}

export type EntranceAnimation = "none" | "pop" | "fade" | "slide";
export type WordAnimation = "none" | "bounce";

/** The caption editor's whole style (everything but the position keys). */
export interface CaptionEditorStyle {
  fontFamily: string;
  fontSize: number;
  captionColor: string;
  highlightColor: string;
  borderWidth: number;
  borderColor: string;
  shadow: CaptionShadow;
  wordsPerChunk: number;
  maxLines: number;
  highlight: boolean;
  bold: boolean;
  italic: boolean;
  uppercase: boolean;
  highlightScale: number;
  highlightBox: CaptionBoxStyle;
  captionBox: CaptionBoxStyle;
  highlightRainbow: boolean;
  rainbowMode: RainbowMode;
  rainbowColors: string[];
  karaoke: boolean;
  animEntrance: EntranceAnimation;
  animWord: WordAnimation;
  glow: CaptionGlow;
}

export const defaultCaptionFontSize = (width: number, height: number): number => (height > width ? 56 : 96);

const EDITOR_SHADOW: CaptionShadow = { enabled: false, color: "#000000", blur: 24, offsetX: 0, offsetY: 16, opacity: 0.5 };
const RESOLVED_SHADOW: CaptionShadow = { enabled: false, color: "#000000", blur: 0, offsetX: 0, offsetY: 0, opacity: 1 };

function baseStyle(width: number, height: number, shadow: CaptionShadow): CaptionEditorStyle {
  return {
    fontFamily: DEFAULT_CAPTION_FONT,
    fontSize: defaultCaptionFontSize(width, height),
    captionColor: DEFAULT_CAPTION_COLOR,
    highlightColor: DEFAULT_HIGHLIGHT_COLOR,
    borderWidth: 10,
    borderColor: "#000000",
    shadow: { ...shadow },
    wordsPerChunk: 3,
    maxLines: 1,
    highlight: true,
    bold: true,
    italic: false,
    uppercase: true,
    highlightScale: 1,
    highlightBox: { enabled: false, color: "#ff2d55", radius: 30, opacity: 1, pad: 40 },
    captionBox: { enabled: false, color: "#000000", radius: 20, opacity: 0.6, pad: 56 },
    highlightRainbow: false,
    rainbowMode: "palette",
    rainbowColors: [...DEFAULT_RAINBOW_CUSTOM],
    karaoke: false,
    animEntrance: "none",
    animWord: "none",
    glow: { enabled: false, color: "#22d3ee", radius: 40, target: "both" },
  };
}

/** The editor's starting style for an output size. */
export const editorCaptionStyle = (width: number, height: number): CaptionEditorStyle => baseStyle(width, height, EDITOR_SHADOW);

const asObject = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

const GROUPS = ["shadow", "highlightBox", "captionBox", "glow"] as const;

/** The defaults overlaid with a saved or partial style; the groups are merged field by field. */
export function resolveCaptionStyle(style: unknown, width: number, height: number): CaptionEditorStyle {
  const base = baseStyle(width, height, RESOLVED_SHADOW);
  const given = asObject(style);
  if (!given) return base;
  const out = { ...base, ...given } as CaptionEditorStyle;
  for (const group of GROUPS) {
    (out as unknown as Record<string, unknown>)[group] = { ...base[group], ...(asObject(given[group]) ?? {}) };
  }
  return out;
}

/**
 * What the style controls show for a stored design (a card's or a review answer's): the resolved
 * style, except that a design without a shadow of its own offers the editor's, so switching it on
 * shows one. Both are off, so the design looks the same either way.
 */
export function designControlsStyle(design: unknown, width: number, height: number): CaptionEditorStyle {
  const style = resolveCaptionStyle(design, width, height);
  return asObject(asObject(design)?.shadow) ? style : { ...style, shadow: { ...EDITOR_SHADOW } };
}

/** A stored design with a change of the style controls laid over it; fields it never held keep following the defaults. */
export function withDesignChange(design: unknown, change: Partial<CaptionEditorStyle> | { position: { x: number; y: number } }): Record<string, unknown> {
  return { ...(asObject(design) ?? {}), ...change };
}

/** The fields remembered across editors; fontSize follows the output size instead. */
export const REMEMBERED_FIELDS = [
  "fontFamily",
  "captionColor",
  "highlightColor",
  "borderWidth",
  "borderColor",
  "shadow",
  "wordsPerChunk",
  "maxLines",
  "highlight",
  "bold",
  "italic",
  "uppercase",
  "highlightScale",
  "highlightBox",
  "captionBox",
  "highlightRainbow",
  "rainbowMode",
  "rainbowColors",
  "karaoke",
  "animEntrance",
  "animWord",
  "glow",
] as const satisfies readonly (keyof CaptionEditorStyle)[];

export type RememberedStyle = Pick<CaptionEditorStyle, (typeof REMEMBERED_FIELDS)[number]>;

export function rememberedStyleOf(style: CaptionEditorStyle): RememberedStyle {
  const out: Record<string, unknown> = {};
  for (const field of REMEMBERED_FIELDS) out[field] = style[field];
  return out as RememberedStyle;
}

const sameKind = (value: unknown, like: unknown): boolean =>
  typeof value === typeof like && Array.isArray(value) === Array.isArray(like) && value !== null && (typeof value !== "number" || Number.isFinite(value));

/**
 * The remembered style laid over the current one: each field present with the right type, except a
 * words-per-chunk of 2 (older versions saved it as their default) and an empty rainbow list.
 */
export function restoreRememberedStyle(current: CaptionEditorStyle, saved: unknown): CaptionEditorStyle {
  const given = asObject(saved);
  if (!given) return current;
  const out: Record<string, unknown> = { ...current };
  for (const field of REMEMBERED_FIELDS) {
    const value = given[field];
    const now = current[field];
    if (!sameKind(value, now)) continue;
    if (field === "wordsPerChunk" && value === 2) continue;
    if (field === "rainbowColors" && (!(value as unknown[]).every((c) => typeof c === "string") || (value as unknown[]).length === 0)) continue;
    out[field] = (GROUPS as readonly string[]).includes(field) ? { ...(now as object), ...(value as object) } : value;
  }
  return out as unknown as CaptionEditorStyle;
}

/** A design's style laid over the current one: every present field, fontSize and wordsPerChunk included. */
export function applyDesignStyle(current: CaptionEditorStyle, design: unknown): CaptionEditorStyle {
  const given = asObject(design);
  if (!given) return current;
  const out: Record<string, unknown> = { ...current };
  for (const field of Object.keys(current) as (keyof CaptionEditorStyle)[]) {
    const value = given[field];
    const now = current[field];
    if (!sameKind(value, now)) continue;
    out[field] = (GROUPS as readonly string[]).includes(field) ? { ...(now as object), ...(value as object) } : value;
  }
  return out as unknown as CaptionEditorStyle;
}

/** The rasterizer's style: switched-off groups are left out. */
export function captionJobStyle(style: CaptionEditorStyle): CaptionStyle {
  const job: CaptionStyle = {
    fontFamily: style.fontFamily,
    fontSize: style.fontSize,
    fontWeight: style.bold ? 700 : 600,
    italic: style.italic,
    uppercase: style.uppercase,
    baseColor: style.captionColor,
    highlightColor: style.highlightColor,
    borderWidth: style.borderWidth,
    borderColor: style.borderColor,
    highlightScale: style.highlightScale,
  };
  const hb = style.highlightBox;
  if (hb?.enabled) Object.assign(job, { highlightBoxColor: hb.color, highlightBoxRadius: hb.radius, highlightBoxOpacity: hb.opacity, highlightBoxPad: hb.pad });
  const cb = style.captionBox;
  if (cb?.enabled) Object.assign(job, { captionBoxColor: cb.color, captionBoxRadius: cb.radius, captionBoxOpacity: cb.opacity, captionBoxPad: cb.pad });
  const sh = style.shadow;
  if (sh?.enabled) Object.assign(job, { shadowColor: sh.color, shadowBlur: sh.blur, shadowOffsetX: sh.offsetX, shadowOffsetY: sh.offsetY, shadowOpacity: sh.opacity });
  if (style.highlightRainbow) {
    job.highlightRainbow = true;
    job.rainbowMode = style.rainbowMode;
    if (style.rainbowMode === "custom") job.rainbowColors = [...style.rainbowColors];
  }
  if (style.karaoke) job.karaoke = true;
  if (style.animEntrance && style.animEntrance !== "none") job.animEntrance = style.animEntrance;
  if (style.animWord && style.animWord !== "none") job.animWord = style.animWord;
  const glow = style.glow;
  if (glow?.enabled) {
    job.glowColor = glow.color;
    job.glowRadius = glow.radius;
    // The drawing names the spoken-word target "word".
    const target = glow.target ?? "both";
    job.glowTarget = target === "highlight" ? "word" : target;
  }
  return job;
}
