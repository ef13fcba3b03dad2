// One box over the reference frame at the output's shape: dragged to move it,
// its corner handle to resize it. The box is in fractions of the frame; the
// moves are handed up a moment after the last one.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { keepInFrame } from "../../domains/automations/cardEdits";
import { useDelayedStore } from "./useDelayedStore";

export interface FrameBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function BoxOverFrame({ box, frameUrl, aspect, label, children, boxStyle, onChange }: {
  box: FrameBox;
  frameUrl: string | null;
  /** Output width over height. */
  aspect: number;
  label: string;
  children?: ReactNode;
  boxStyle?: React.CSSProperties;
  onChange(box: FrameBox): void;
}) {
  const [draft, setDraft] = useState<FrameBox>(box);
  const frame = useRef<HTMLDivElement | null>(null);
  const drag = useRef<{ mode: "move" | "size"; startX: number; startY: number; from: FrameBox } | null>(null);
  const store = useDelayedStore(onChange);
  useEffect(() => setDraft(box), [box.x, box.y, box.width, box.height]); // eslint-disable-line react-hooks/exhaustive-deps

  const start = (mode: "move" | "size") => (event: React.PointerEvent) => {
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    drag.current = { mode, startX: event.clientX, startY: event.clientY, from: draft };
  };
  const move = (event: React.PointerEvent) => {
    const at = drag.current;
    const rect = frame.current?.getBoundingClientRect();
    if (!at || !rect || rect.width === 0 || rect.height === 0) return;
    const dx = (event.clientX - at.startX) / rect.width;
    const dy = (event.clientY - at.startY) / rect.height;
    const next =
      at.mode === "move"
        ? keepInFrame({ ...at.from, x: at.from.x + dx, y: at.from.y + dy })
        : keepInFrame({ ...at.from, width: Math.min(at.from.width + dx, 1 - at.from.x), height: Math.min(at.from.height + dy, 1 - at.from.y) });
    setDraft(next);
    store(next);
  };
  const end = () => (drag.current = null);

  return (
    <div ref={frame} className="box-over-frame" style={{ aspectRatio: String(aspect), width: `min(100%, calc(60vh * ${aspect}))` }} data-testid="box-over-frame" onPointerMove={move} onPointerUp={end}>
      {frameUrl && <img src={frameUrl} alt="" draggable={false} />}
      <div
        className="box-over-frame-box"
        role="group"
        aria-label={label}
        data-testid="frame-box"
        style={{ left: `${draft.x * 100}%`, top: `${draft.y * 100}%`, width: `${draft.width * 100}%`, height: `${draft.height * 100}%`, ...boxStyle }}
        onPointerDown={start("move")}
        onPointerMove={move}
        onPointerUp={end}
      >
        {children}
        <span className="box-over-frame-handle" data-testid="frame-box-handle" onPointerDown={start("size")} onPointerMove={move} onPointerUp={end} />
      </div>
    </div>
  );
}
