// The caption recipe the editor stores with an edit and the frames drawn from it.
import type { TranscriptSegment, TranscriptWord } from "../whisper/model";

/** Captions carry the transcript's own shape. */
export type CaptionWord = TranscriptWord;
export type CaptionSegment = TranscriptSegment;

export interface CaptionKeyframe {
  time: number;
  x: number;
  y: number;
}

export type RainbowMode = "palette" | "spectrum" | "custom";

/** A group that is switched off is left out (its fields absent). */
export interface CaptionStyle {
  fontFamily: string;
  /** Pixels of a 1920-pixel-high frame. */
  fontSize: number;
  fontWeight: number;
  italic?: boolean;
  uppercase?: boolean;
  baseColor: string;
  highlightColor: string;
  borderWidth?: number;
  borderColor?: string;
  highlightScale?: number;
  highlightBoxColor?: string;
  highlightBoxRadius?: number;
  highlightBoxOpacity?: number;
  highlightBoxPad?: number;
  captionBoxColor?: string;
  captionBoxRadius?: number;
  captionBoxOpacity?: number;
  captionBoxPad?: number;
  shadowColor?: string;
  shadowBlur?: number;
  shadowOffsetX?: number;
  shadowOffsetY?: number;
  shadowOpacity?: number;
  highlightRainbow?: boolean;
  rainbowMode?: RainbowMode;
  rainbowColors?: string[];
  karaoke?: boolean;
  animEntrance?: "fade" | "pop" | "slide";
  animWord?: "bounce";
  glowColor?: string;
  glowRadius?: number;
  glowTarget?: "both" | "caption" | "word";
}

export interface CaptionRecipe {
  segments: CaptionSegment[];
  style: CaptionStyle;
  keyframes: CaptionKeyframe[];
  wordsPerChunk: number;
  maxLines: number;
  highlight: boolean;
}

/** One drawn frame: PNG data (base64) and its span in output seconds. */
export interface CaptionFrame {
  base64: string;
  start: number;
  end: number;
}

/** What `attach_editor_captions` takes besides the id; blank is empty when there is nothing to draw. */
export interface CaptionFrames {
  frames: CaptionFrame[];
  blank: string;
}

export const DEFAULT_CAPTION_FAMILY = "'Oswald Variable'";
export const CUSTOM_RAINBOW = ["#ff2d55", "#ffcc00", "#0a84ff"];
export const DEFAULT_POSITION = { x: 0.5, y: 0.85 };

/** The editor's starting style: the groups that start switched off are left out. */
export function defaultCaptionStyle(outWidth: number, outHeight: number): CaptionStyle {
  return {
    fontFamily: DEFAULT_CAPTION_FAMILY,
    fontSize: outHeight > outWidth ? 56 : 96,
    fontWeight: 700,
    italic: false,
    uppercase: true,
    baseColor: "#ffffff",
    highlightColor: "#22c55e",
    borderWidth: 10,
    borderColor: "#000000",
    highlightScale: 1,
    highlightRainbow: false,
    rainbowMode: "palette",
    rainbowColors: [...CUSTOM_RAINBOW],
    karaoke: false,
  };
}

/** A starting recipe: three words per chunk, one line, highlight on, no position keyframe. */
export function defaultCaptionRecipe(outWidth: number, outHeight: number): CaptionRecipe {
  return { segments: [], style: defaultCaptionStyle(outWidth, outHeight), keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true };
}
