// The caption over the player at the playhead; dragging it places the key in effect. Words are
// drawn as text, never as markup.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { rainbowColorAt } from "../../domains/captionFrames/timing";
import { ensureFontLoaded } from "../../domains/raster/font";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";

export function CaptionOverlay({ editor, frameHeight }: { editor: CaptionEditor; frameHeight: number }) {
  const box = useRef<HTMLDivElement>(null);
  const { style, shown, fallbackText, position } = editor;
  // The caption fonts are served by the app; the text is drawn again once its font is in.
  const [, setFontReady] = useState(0);
  useEffect(() => {
    let live = true;
    void ensureFontLoaded(`${style.bold ? 700 : 600} 32px ${style.fontFamily}`)
      .catch(() => undefined)
      .then(() => live && setFontReady((n) => n + 1));
    return () => {
      live = false;
    };
  }, [style.fontFamily, style.bold]);
  if (!shown && !fallbackText) return null;
  const scale = frameHeight / 1920;
  const size = Math.max(8, style.fontSize * scale);
  const text: CSSProperties = {
    fontFamily: style.fontFamily,
    fontSize: `${size}px`,
    fontWeight: style.bold ? 700 : 600,
    fontStyle: style.italic ? "italic" : "normal",
    textTransform: style.uppercase ? "uppercase" : "none",
    color: style.captionColor,
    WebkitTextStroke: style.borderWidth > 0 ? `${style.borderWidth * scale}px ${style.borderColor}` : undefined,
    paintOrder: "stroke fill",
  };
  const place = (event: React.PointerEvent) => {
    const parent = box.current?.parentElement?.getBoundingClientRect();
    if (!parent || parent.width === 0 || parent.height === 0) return;
    editor.dragMove((event.clientX - parent.left) / parent.width, (event.clientY - parent.top) / parent.height);
  };
  return (
    <div
      ref={box}
      className="caption-overlay"
      data-testid="caption-overlay"
      style={{ position: "absolute", left: `${position.x * 100}%`, top: `${position.y * 100}%`, transform: "translate(-50%, -50%)", cursor: "move", touchAction: "none", ...text }}
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture?.(event.pointerId);
        editor.dragStart();
      }}
      onPointerMove={(event) => {
        if (event.buttons & 1) place(event);
      }}
      onPointerUp={() => editor.dragEnd()}
    >
      {shown
        ? shown.cue.words.map((word, i) => {
            const spoken = style.highlight && (style.karaoke ? i <= shown.active : i === shown.active);
            const color = spoken ? (style.highlightRainbow ? rainbowColorAt(shown.cue.offset + i, style.rainbowMode, style.rainbowColors) : style.highlightColor) : undefined;
            return (
              <span key={`${word.start}-${i}`} style={color ? { color } : undefined}>
                {i > 0 ? " " : ""}
                {word.text}
              </span>
            );
          })
        : fallbackText}
    </div>
  );
}
