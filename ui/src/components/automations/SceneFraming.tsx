// The scene framing editor shared by the card editor and the review: the
// reference frame with each region of the scene's rows drawn over it; a region
// is dragged to move it. Changes are handed up a moment after the last one,
// without the editor's own row and region ids.
import { useEffect, useRef, useState } from "react";
import { useDelayedStore } from "./useDelayedStore";

export interface FramingRegion {
  x: number;
  y: number;
  width: number;
  height: number;
  [key: string]: unknown;
}

export interface FramingRow {
  weight?: number;
  regions: FramingRegion[];
  [key: string]: unknown;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Rows as stored: without the ids an editor may have put on rows and regions. */
export function withoutEditorIds(rows: readonly FramingRow[]): FramingRow[] {
  return rows.map(({ id: _row, regions, ...row }) => ({ ...row, regions: regions.map(({ id: _region, ...region }) => ({ ...region })) }));
}

export function SceneFraming({ rows, frameUrl, sourceWidth, sourceHeight, onChange }: {
  rows: readonly FramingRow[];
  frameUrl: string | null;
  sourceWidth: number;
  sourceHeight: number;
  onChange(rows: FramingRow[]): void;
}) {
  const [draft, setDraft] = useState<FramingRow[]>(() => withoutEditorIds(rows));
  const frame = useRef<HTMLDivElement | null>(null);
  const drag = useRef<{ row: number; region: number; startX: number; startY: number; x: number; y: number } | null>(null);
  const store = useDelayedStore(onChange);
  useEffect(() => setDraft(withoutEditorIds(rows)), [rows]);

  const change = (next: FramingRow[]) => {
    setDraft(next);
    store(next);
  };

  return (
    <div ref={frame} className="scene-framing" style={{ aspectRatio: `${sourceWidth} / ${sourceHeight}` }} data-testid="scene-framing">
      {frameUrl && <img src={frameUrl} alt="" draggable={false} />}
      {draft.flatMap((row, rowIndex) =>
        row.regions.map((region, regionIndex) => (
          <span
            key={`${rowIndex}:${regionIndex}`}
            className="scene-framing-region"
            style={{ left: `${region.x * 100}%`, top: `${region.y * 100}%`, width: `${region.width * 100}%`, height: `${region.height * 100}%` }}
            onPointerDown={(event) => {
              event.currentTarget.setPointerCapture?.(event.pointerId);
              drag.current = { row: rowIndex, region: regionIndex, startX: event.clientX, startY: event.clientY, x: region.x, y: region.y };
            }}
            onPointerMove={(event) => {
              const at = drag.current;
              const box = frame.current?.getBoundingClientRect();
              if (!at || !box || box.width === 0 || box.height === 0) return;
              const moved = draft.map((r, ri) => ({
                ...r,
                regions: r.regions.map((g, gi) =>
                  ri === at.row && gi === at.region
                    ? { ...g, x: clamp(at.x + (event.clientX - at.startX) / box.width, 0, 1 - g.width), y: clamp(at.y + (event.clientY - at.startY) / box.height, 0, 1 - g.height) }
                    : g,
                ),
              }));
              change(moved);
            }}
            onPointerUp={() => (drag.current = null)}
          />
        )),
      )}
    </div>
  );
}
