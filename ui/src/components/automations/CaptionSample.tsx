// The sample words playing in a caption design, as a caption run shows them,
// where the design places them; optionally dragged to a new place.
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { allWords } from "../../domains/captionFrames/timing";
import { buildCues, cueAt, sampleTranscript } from "../../domains/captions/cues";
import { DEFAULT_CAPTION_POSITION } from "../../domains/captions/keys";
import { resolveCaptionStyle } from "../../domains/captions/style";
import { useSampleClock } from "../../domains/captions/useSampleClock";
import { CaptionLook } from "../captions/CaptionLook";
import { useElementSize } from "../editor/FitBox";

export interface CaptionPlace {
  x: number;
  y: number;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The design's place in fractions of the frame; the render's default place without one. */
export function captionPlaceOf(design: Record<string, unknown> | null): CaptionPlace {
  const place = design && typeof design.position === "object" && design.position ? (design.position as { x?: unknown; y?: unknown }) : {};
  const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
  return { x: finite(place.x) ? place.x : DEFAULT_CAPTION_POSITION.x, y: finite(place.y) ? place.y : DEFAULT_CAPTION_POSITION.y };
}

export function CaptionSample({ design, width, height, onPlace }: {
  design: Record<string, unknown> | null;
  /** The output size the design is drawn for. */
  width: number;
  height: number;
  /** Given, the caption can be dragged; the new place is handed over once, when the drag ends. */
  onPlace?(place: CaptionPlace): void;
}) {
  const { t } = useTranslation();
  const layer = useRef<HTMLDivElement>(null);
  const shownHeight = useElementSize(layer).height;
  const style = useMemo(() => resolveCaptionStyle(design, width, height), [design, width, height]);
  const words = useMemo(() => allWords(sampleTranscript(t("caption.sampleText")).segments), [t]);
  const cues = useMemo(() => buildCues(words, style.wordsPerChunk), [words, style.wordsPerChunk]);
  const shown = cueAt(cues, useSampleClock(true), true);
  const [dragged, setDragged] = useState<CaptionPlace | null>(null);
  const drag = useRef<{ startX: number; startY: number; from: CaptionPlace } | null>(null);
  const { x, y } = dragged ?? captionPlaceOf(design);

  const start = (event: React.PointerEvent) => {
    if (!onPlace) return;
    event.preventDefault();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    drag.current = { startX: event.clientX, startY: event.clientY, from: { x, y } };
  };
  const move = (event: React.PointerEvent) => {
    const at = drag.current;
    const rect = layer.current?.getBoundingClientRect();
    if (!at || !rect || rect.width === 0 || rect.height === 0) return;
    setDragged({ x: clamp01(at.from.x + (event.clientX - at.startX) / rect.width), y: clamp01(at.from.y + (event.clientY - at.startY) / rect.height) });
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    if (dragged) onPlace?.(dragged);
    setDragged(null);
  };

  return (
    <div ref={layer} className="card-preview-caption-layer">
      {shown && (
        <span
          className={`card-preview-caption${onPlace ? " is-draggable" : ""}`}
          data-testid="card-preview-caption"
          style={{ left: `${x * 100}%`, top: `${y * 100}%` }}
          onPointerDown={start}
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={end}
        >
          <CaptionLook
            style={style}
            words={shown.cue.words.map((word) => word.text)}
            active={shown.active}
            offset={shown.cue.offset}
            // The frame scales the output down: the look is drawn at the height shown.
            frameHeight={shownHeight > 0 ? shownHeight : height}
            chunkKey={shown.cue.start}
          />
        </span>
      )}
    </div>
  );
}
