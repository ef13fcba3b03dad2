// The scene framing editor shared by the card editor and the review: the
// source frame with one box per region (the selected one solid), moved by
// dragging and resized from eight handles, beside the output preview whose row
// and region borders can be dragged. Changes are handed up a moment after the
// last one, without the editor's own row and region ids.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  addBelow,
  addBeside,
  fitToSlot,
  framingLayout,
  HANDLES,
  moveRegion,
  regionAt,
  removeRegion,
  resizeRegion,
  splitWeights,
  toggleFlip,
  updateRegion,
  type FramingRegion,
  type FramingRow,
  type Handle,
  type RegionRef,
} from "../../domains/automations/framing";
import type { ShownOverlay } from "../../domains/automations/review";
import { useDelayedStore } from "./useDelayedStore";

export type { FramingRegion, FramingRow } from "../../domains/automations/framing";

/** Rows as stored: without the ids an editor may have put on rows and regions. */
export function withoutEditorIds(rows: readonly FramingRow[]): FramingRow[] {
  return rows.map(({ id: _row, uid: _rowUid, regions, ...row }) => ({ ...row, regions: regions.map(({ id: _region, uid: _regionUid, ...region }) => ({ ...region })) }));
}

/** Where the editor starts in a video: the middle of the window, else a third in (at most 0.1 s before the end). */
export function framingStart(duration: number, window?: { from: number; to: number } | null): number {
  if (window && window.to > window.from) return (window.from + window.to) / 2;
  return Math.max(0, Math.min(duration * 0.33, duration - 0.1));
}

type Drag =
  | { mode: "move" | Handle; at: RegionRef; startX: number; startY: number; from: FramingRegion }
  | { mode: "rows"; index: number; top: number; span: number }
  | { mode: "regions"; row: number; index: number; left: number; span: number };

export interface FramingVideo {
  url: string;
  duration: number;
  /** The cut's window in seconds, when the editor is opened for one. */
  window?: { from: number; to: number } | null;
}

/** The output of a scene's rows: each slot shows its region's part of the frame. */
export function SceneSlots({ rows, frameUrl, selected, onSelect }: { rows: readonly FramingRow[]; frameUrl: string | null; selected?: RegionRef | null; onSelect?(at: RegionRef): void }) {
  return (
    <>
      {framingLayout(rows).map(({ at, x, y, width, height }) => {
        const region = regionAt(rows, at)!;
        return (
          <div
            key={`${at.row}:${at.region}`}
            className={`scene-framing-slot${selected?.row === at.row && selected.region === at.region ? " is-selected" : ""}`}
            style={{ left: `${x * 100}%`, top: `${y * 100}%`, width: `${width * 100}%`, height: `${height * 100}%` }}
            onPointerDown={() => onSelect?.(at)}
          >
            {frameUrl && (
              <img
                src={frameUrl}
                alt=""
                draggable={false}
                style={{
                  width: `${100 / region.width}%`,
                  height: `${100 / region.height}%`,
                  left: `${(-region.x / region.width) * 100}%`,
                  top: `${(-region.y / region.height) * 100}%`,
                  transform: `scale(${region.flipX ? -1 : 1}, ${region.flipY ? -1 : 1})`,
                }}
              />
            )}
          </div>
        );
      })}
    </>
  );
}

/** A still of the video's current frame, small enough to hand around; null when the page may not read it. */
function frameStill(element: HTMLVideoElement): string | null {
  if (!element.videoWidth || !element.videoHeight) return null;
  try {
    const scale = Math.min(1, 640 / element.videoWidth);
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(element.videoWidth * scale));
    canvas.height = Math.max(1, Math.round(element.videoHeight * scale));
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(element, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL("image/jpeg", 0.85);
  } catch {
    return null;
  }
}

export function SceneFraming({ rows, frameUrl, video, overlay, sourceWidth, sourceHeight, outW, outH, onChange }: {
  rows: readonly FramingRow[];
  frameUrl: string | null;
  /** With a video the frame is the video, moved through by the "Momento" slider. */
  video?: FramingVideo | null;
  /** Drawn over the output preview, as the render lays it over the scene. */
  overlay?: ShownOverlay | null;
  sourceWidth: number;
  sourceHeight: number;
  /** Output size; the source size when not given. */
  outW?: number;
  outH?: number;
  onChange(rows: FramingRow[]): void;
}) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<FramingRow[]>(() => withoutEditorIds(rows));
  const [selected, setSelected] = useState<RegionRef | null>(rows[0]?.regions[0] ? { row: 0, region: 0 } : null);
  const source = useRef<HTMLDivElement | null>(null);
  const output = useRef<HTMLDivElement | null>(null);
  const player = useRef<HTMLVideoElement | null>(null);
  const drag = useRef<Drag | null>(null);
  const store = useDelayedStore(onChange);
  const sizes = { sourceW: sourceWidth, sourceH: sourceHeight, outW: outW || sourceWidth, outH: outH || sourceHeight };
  const low = video?.window ? video.window.from : 0;
  const high = video?.window ? video.window.to : (video?.duration ?? 0);
  const [moment, setMoment] = useState(() => (video ? framingStart(video.duration, video.window) : 0));
  // The output preview shows the frame at the moment, once the video has it.
  const [still, setStill] = useState<string | null>(null);
  useEffect(() => setDraft(withoutEditorIds(rows)), [rows]);
  useEffect(() => {
    if (player.current && Number.isFinite(moment)) player.current.currentTime = moment;
  }, [moment]);

  const change = (next: FramingRow[], nextSelected: RegionRef | null = selected) => {
    setDraft(next);
    setSelected(regionAt(next, nextSelected) ? nextSelected : null);
    store(next);
  };

  const startRegion = (mode: "move" | Handle, at: RegionRef) => (event: React.PointerEvent) => {
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    setSelected(at);
    drag.current = { mode, at, startX: event.clientX, startY: event.clientY, from: regionAt(draft, at)! };
  };
  const startBorder = (next: Drag) => (event: React.PointerEvent) => {
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    drag.current = next;
  };
  const move = (event: React.PointerEvent) => {
    const at = drag.current;
    if (!at) return;
    if (at.mode === "rows" || at.mode === "regions") {
      const box = output.current?.getBoundingClientRect();
      if (!box || box.width === 0 || box.height === 0) return;
      if (at.mode === "rows") {
        const share = ((event.clientY - box.top) / box.height - at.top) / at.span;
        const [a, b] = splitWeights(draft[at.index]!.weight, draft[at.index + 1]!.weight, share);
        change(draft.map((row, r) => (r === at.index ? { ...row, weight: a } : r === at.index + 1 ? { ...row, weight: b } : row)));
      } else {
        const share = ((event.clientX - box.left) / box.width - at.left) / at.span;
        const regions = draft[at.row]!.regions;
        const [a, b] = splitWeights(regions[at.index]!.weight, regions[at.index + 1]!.weight, share);
        change(
          draft.map((row, r) =>
            r !== at.row ? row : { ...row, regions: row.regions.map((region, g) => (g === at.index ? { ...region, weight: a } : g === at.index + 1 ? { ...region, weight: b } : region)) },
          ),
        );
      }
      return;
    }
    const box = source.current?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return;
    const dx = (event.clientX - at.startX) / box.width;
    const dy = (event.clientY - at.startY) / box.height;
    change(updateRegion(draft, at.at, () => (at.mode === "move" ? moveRegion(at.from, dx, dy) : resizeRegion(at.from, at.mode, dx, dy))), at.at);
  };
  const end = () => (drag.current = null);

  const slots = framingLayout(draft);
  const current = regionAt(draft, selected);
  const total = draft.reduce((sum, row) => sum + row.regions.length, 0);
  const picture = (className?: string) =>
    video ? (
      <video
        ref={player}
        className={className}
        src={video.url}
        // The media server answers the app's origin, so the frame can be read back for the output preview.
        crossOrigin="anonymous"
        muted
        preload="auto"
        data-testid="framing-video"
        onLoadedMetadata={(event) => (event.currentTarget.currentTime = moment)}
        onSeeked={(event) => setStill(frameStill(event.currentTarget))}
      />
    ) : frameUrl ? (
      <img className={className} src={frameUrl} alt="" draggable={false} />
    ) : null;
  return (
    <div className="scene-framing-editor" onPointerMove={move} onPointerUp={end}>
      <div className="scene-framing-panes">
        <div ref={source} className="scene-framing" style={{ aspectRatio: `${sourceWidth} / ${sourceHeight}` }} data-testid="scene-framing">
          {picture()}
          {draft.flatMap((row, r) =>
            row.regions.map((region, g) => {
              const at = { row: r, region: g };
              const isOn = selected?.row === r && selected.region === g;
              return (
                <span
                  key={`${r}:${g}`}
                  className={`scene-framing-region${isOn ? " is-selected" : ""}`}
                  data-testid="framing-region"
                  style={{ left: `${region.x * 100}%`, top: `${region.y * 100}%`, width: `${region.width * 100}%`, height: `${region.height * 100}%` }}
                  onPointerDown={startRegion("move", at)}
                >
                  {isOn &&
                    HANDLES.map((handle) => (
                      <span key={handle} className={`scene-framing-handle scene-framing-handle-${handle}`} data-handle={handle} onPointerDown={startRegion(handle, at)} />
                    ))}
                </span>
              );
            }),
          )}
        </div>
        <div ref={output} className="scene-framing-output" style={{ aspectRatio: `${sizes.outW} / ${sizes.outH}` }} data-testid="framing-output">
          <SceneSlots rows={draft} frameUrl={still ?? frameUrl} selected={selected} onSelect={setSelected} />
          {overlay &&
            (overlay.kind === "video" ? (
              <video className="scene-framing-overlay" src={overlay.url} muted autoPlay loop playsInline data-testid="framing-overlay" />
            ) : (
              <img className="scene-framing-overlay" src={overlay.url} alt="" draggable={false} data-testid="framing-overlay" />
            ))}
          {draft.slice(0, -1).map((_, r) => {
            const top = slots.find((slot) => slot.at.row === r)!;
            const below = slots.find((slot) => slot.at.row === r + 1)!;
            return (
              <span
                key={`row-${r}`}
                className="scene-framing-border scene-framing-border-row"
                data-testid="framing-row-border"
                style={{ top: `${below.y * 100}%` }}
                onPointerDown={startBorder({ mode: "rows", index: r, top: top.y, span: top.height + below.height })}
              />
            );
          })}
          {draft.flatMap((row, r) =>
            row.regions.slice(0, -1).map((_, g) => {
              const left = slots.find((slot) => slot.at.row === r && slot.at.region === g)!;
              const right = slots.find((slot) => slot.at.row === r && slot.at.region === g + 1)!;
              return (
                <span
                  key={`region-${r}-${g}`}
                  className="scene-framing-border scene-framing-border-region"
                  data-testid="framing-region-border"
                  style={{ left: `${right.x * 100}%`, top: `${left.y * 100}%`, height: `${left.height * 100}%` }}
                  onPointerDown={startBorder({ mode: "regions", row: r, index: g, left: left.x, span: left.width + right.width })}
                />
              );
            }),
          )}
        </div>
      </div>
      <div className="scene-framing-buttons">
        <button type="button" className="button" onClick={() => (({ rows: next, selected: at }) => change(next, at))(addBeside(draft, selected, sizes))}>
          {t("automations.framing.addRegion")}
        </button>
        <button type="button" className="button" onClick={() => (({ rows: next, selected: at }) => change(next, at))(addBelow(draft, sizes))}>
          {t("automations.framing.addRow")}
        </button>
        <button type="button" className="button" disabled={!current} aria-pressed={current?.flipX === true} onClick={() => selected && change(toggleFlip(draft, selected, "flipX"))}>
          {t("automations.framing.flipX")}
        </button>
        <button type="button" className="button" disabled={!current} aria-pressed={current?.flipY === true} onClick={() => selected && change(toggleFlip(draft, selected, "flipY"))}>
          {t("automations.framing.flipY")}
        </button>
        <button type="button" className="button" disabled={!current} onClick={() => selected && change(fitToSlot(draft, selected, sizes))}>
          {t("automations.framing.fitToSlot")}
        </button>
        <button type="button" className="button" disabled={!current || total <= 1} onClick={() => selected && change(removeRegion(draft, selected), null)}>
          {t("automations.framing.removeRegion")}
        </button>
      </div>
      {video && high > low && (
        <label className="automation-field">
          <span>
            {t("automations.framing.moment")} <small className="automation-muted">{`${moment.toFixed(1).replace(".", ",")} s`}</small>
          </span>
          <input type="range" aria-label={t("automations.framing.moment")} min={low} max={high} step={0.1} value={moment} onChange={(event) => setMoment(Number(event.target.value))} />
        </label>
      )}
    </div>
  );
}
