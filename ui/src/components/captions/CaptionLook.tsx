// A caption chunk drawn with the editor's style at a frame height: outline, shadow, glow, the two
// boxes, rainbow and the animations. The overlay and the designs' previews share it. Words are
// text, never markup.
import type { CSSProperties } from "react";
import { rainbowColorAt } from "../../domains/captionFrames/timing";
import { withAlpha } from "../../domains/raster/canvas";
import type { CaptionEditorStyle } from "../../domains/captions/style";

export interface CaptionLookProps {
  style: CaptionEditorStyle;
  words: readonly string[];
  /** The spoken word's index in `words`, -1 for none. */
  active: number;
  /** Index of the first word among all words (the rainbow counts from it). */
  offset?: number;
  frameHeight: number;
  /** Changes replay the entrance animation (the chunk's first word time). */
  chunkKey?: string | number;
}

/** The preview sizes of a style at a frame height: the drawing's rules scaled from 1920 high. */
export function captionLookMetrics(style: CaptionEditorStyle, frameHeight: number) {
  const scale = frameHeight / 1920;
  const size = Math.max(8, style.fontSize * scale);
  return {
    scale,
    size,
    border: style.borderWidth * scale,
    glowBlur: (style.glow.radius / 100) * size * 0.6,
    highlightRadius: (style.highlightBox.radius / 100) * size * 0.6,
    highlightPad: (style.highlightBox.pad / 100) * size * 0.5,
    captionRadius: (style.captionBox.radius / 100) * size * 0.75,
    captionPad: (style.captionBox.pad / 100) * size * 0.5,
  };
}

/** Pixels with two decimals at most. */
const px = (value: number) => `${Math.round(value * 100) / 100}px`;

export function CaptionLook({ style, words, active, offset = 0, frameHeight, chunkKey }: CaptionLookProps) {
  const m = captionLookMetrics(style, frameHeight);
  const shadow = style.shadow.enabled
    ? `${px(style.shadow.offsetX * m.scale)} ${px(style.shadow.offsetY * m.scale)} ${px(style.shadow.blur * m.scale)} ${withAlpha(style.shadow.color, style.shadow.opacity)}`
    : null;
  const glow = style.glow.enabled && style.glow.radius > 0 ? `0 0 ${px(m.glowBlur)} ${withAlpha(style.glow.color, 0.9)}` : null;
  const glowOn = (spoken: boolean) => glow !== null && (style.glow.target === "both" || (style.glow.target === "highlight") === spoken);
  const textShadow = (spoken: boolean) => [shadow, glowOn(spoken) ? glow : null, glowOn(spoken) ? glow : null].filter(Boolean).join(", ") || undefined;
  const chunk: CSSProperties = {
    fontFamily: style.fontFamily,
    fontSize: px(m.size),
    fontWeight: style.bold ? 700 : 600,
    fontStyle: style.italic ? "italic" : "normal",
    textTransform: style.uppercase ? "uppercase" : "none",
    color: style.captionColor,
    WebkitTextStroke: m.border > 0 ? `${px(m.border)} ${style.borderColor}` : undefined,
    paintOrder: "stroke fill",
    ...(style.captionBox.enabled
      ? {
          background: withAlpha(style.captionBox.color, style.captionBox.opacity),
          borderRadius: px(m.captionRadius),
          padding: `${px(m.captionPad * 0.6)} ${px(m.captionPad)}`,
          boxShadow: glow && style.glow.target === "both" ? glow : undefined,
        }
      : {}),
  };
  const lines = Math.max(1, Math.min(3, style.maxLines));
  return (
    <span
      key={chunkKey}
      className={`caption-look${style.animEntrance !== "none" ? ` caption-enter-${style.animEntrance}` : ""}`}
      data-testid="caption-look"
      style={{ ...chunk, display: "inline-block", whiteSpace: lines > 1 ? "normal" : "nowrap" }}
    >
      {words.map((word, i) => {
        const spoken = style.highlight && (style.karaoke ? active >= 0 && i <= active : i === active);
        const color = spoken ? (style.highlightRainbow ? rainbowColorAt(offset + i, style.rainbowMode, style.rainbowColors) : style.highlightColor) : undefined;
        const boxed = style.highlightBox.enabled && style.highlight && i === active;
        const look: CSSProperties = {
          color,
          textShadow: textShadow(i === active),
          display: "inline-block",
          ...(style.highlightScale !== 1 && i === active ? { transform: `scale(${style.highlightScale})` } : {}),
          ...(boxed
            ? {
                background: withAlpha(style.highlightBox.color, style.highlightBox.opacity),
                borderRadius: px(m.highlightRadius),
                padding: `0 ${px(m.highlightPad)}`,
                margin: `0 ${px(-m.highlightPad)}`,
                boxShadow: glowOn(true) ? glow! : undefined,
              }
            : {}),
        };
        return (
          <span key={`${i}-${word}`}>
            {i > 0 ? " " : ""}
            <span
              key={i === active && style.animWord === "bounce" ? `spoken-${i}` : `word-${i}`}
              className={i === active && style.animWord === "bounce" ? "caption-word-bounce" : undefined}
              style={look}
            >
              {word}
            </span>
          </span>
        );
      })}
    </span>
  );
}
