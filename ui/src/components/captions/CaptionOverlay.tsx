// The caption over the player at the playhead; dragging it places the key in effect. Words are
// drawn as text, never as markup.
import { useEffect, useRef, useState } from "react";
import { ensureFontLoaded } from "../../domains/raster/font";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";
import { CaptionLook } from "./CaptionLook";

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
      style={{ position: "absolute", left: `${position.x * 100}%`, top: `${position.y * 100}%`, transform: "translate(-50%, -50%)", cursor: "move", touchAction: "none", width: "max-content", maxWidth: "90%" }}
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture?.(event.pointerId);
        editor.dragStart();
      }}
      onPointerMove={(event) => {
        if (event.buttons & 1) place(event);
      }}
      onPointerUp={() => editor.dragEnd()}
    >
      <CaptionLook
        style={style}
        words={shown ? shown.cue.words.map((word) => word.text) : [fallbackText ?? ""]}
        active={shown ? shown.active : -1}
        offset={shown?.cue.offset ?? 0}
        frameHeight={frameHeight}
        chunkKey={shown ? shown.cue.start : "text"}
      />
    </div>
  );
}
