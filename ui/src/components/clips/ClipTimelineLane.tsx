import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import {
  centerView,
  clampClipStart,
  clampEndEdge,
  clampStartEdge,
  clampView,
  panView,
  percentInView,
  timeAtX,
  wheelPixels,
  wholeView,
  zoomView,
  ZOOM_STEP,
  type LaneView,
} from "../../domains/clips/lane";
import { clipLaneNumbers, clipRange, fmtTime, isAutoClipName, type Clip } from "../../domains/clips/model";
import { useSprites, type Sprites } from "../../domains/sprites/hooks";
import { TimelineThumb } from "../player/TimelineThumb";
import { TimelineFilmstrip } from "./TimelineFilmstrip";

const LANE_HEIGHT = 48;

export interface ClipTimelineLaneProps {
  duration: number;
  currentTime: number;
  onSeek(seconds: number): void;
  clips: readonly Clip[];
  onUpdateClip(clip: Clip): void;
  onEditStart?: () => void;
  onAddClipAt?: (seconds: number) => void;
  onSelectClip(id: string): void;
  selectedClipId: string | null;
  onViewChange?: (view: LaneView) => void;
  formatTime?: (seconds: number) => string;
  itemId?: string;
  sprites?: Sprites;
  hoverThumb?: boolean;
}

/** The number badge of a clip, on its row and on the lane. */
export function ClipNumberBadge({ number, selected = false }: { number: number | undefined; selected?: boolean }) {
  return <span className={["clip-number", selected ? "clip-number-selected" : ""].filter(Boolean).join(" ")}>{number ?? "–"}</span>;
}

/** A clip's label on the lane: its number for a generated name, else its name. */
export function LaneTag({ clip, number }: { clip: Clip; number: number | undefined }) {
  return <span className="lane-tag">{isAutoClipName(clip.name) ? (number ?? "") : clip.name}</span>;
}

type Drag =
  | { kind: "move"; clip: Clip; offset: number; length: number; moved: boolean }
  | { kind: "start" | "end"; clip: Clip; moved: boolean }
  | { kind: "pan"; startX: number; from: LaneView };

function useWidth(target: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    if (!target) return;
    setWidth(target.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry?.contentRect.width ?? 0));
    observer.observe(target);
    return () => observer.disconnect();
  }, [target]);
  return width;
}

/** The timeline of a cut list: a minimap, a zoomable lane with the clips, their edges and the playhead. */
export function ClipTimelineLane({
  duration,
  currentTime,
  onSeek,
  clips,
  onUpdateClip,
  onEditStart,
  onAddClipAt,
  onSelectClip,
  selectedClipId,
  onViewChange,
  formatTime = fmtTime,
  itemId,
  sprites,
  hoverThumb = true,
}: ClipTimelineLaneProps) {
  const { t } = useTranslation();
  const lane = useRef<HTMLDivElement | null>(null);
  const minimap = useRef<HTMLDivElement>(null);
  const [laneElement, setLaneElement] = useState<HTMLDivElement | null>(null);
  const laneRef = useCallback((element: HTMLDivElement | null) => {
    lane.current = element;
    setLaneElement(element);
  }, []);
  const width = useWidth(laneElement);
  const [view, setView] = useState<LaneView>(() => wholeView(duration));
  const zoomed = useRef(false);
  const drag = useRef<Drag | null>(null);
  const [hoverX, setHoverX] = useState<number | null>(null);
  const own = useSprites(sprites ? undefined : itemId);
  const frames = sprites ?? own;
  const numbers = useMemo(() => clipLaneNumbers(clips), [clips]);

  // A new source shows whole, unless the user zoomed in.
  useEffect(() => {
    setView((current) => (zoomed.current ? clampView(current, duration) : wholeView(duration)));
  }, [duration]);
  const viewChanged = useRef(onViewChange);
  viewChanged.current = onViewChange;
  useEffect(() => {
    viewChanged.current?.(view);
  }, [view]);

  const changeView = useCallback(
    (next: LaneView) => {
      zoomed.current = next.start > 0 || next.end < duration;
      setView(next);
    },
    [duration],
  );

  // Wheel listeners must not be passive, so Ctrl and Shift scrolling can keep the page still.
  useEffect(() => {
    const target = laneElement;
    if (!target) return;
    const onWheel = (event: WheelEvent) => {
      if (!(duration > 0)) return;
      const box = target.getBoundingClientRect();
      if (event.ctrlKey) {
        event.preventDefault();
        const anchor = timeAtX(event.clientX - box.left, box.width, view);
        changeView(zoomView(view, event.deltaY > 0 ? ZOOM_STEP : 1 / ZOOM_STEP, anchor, duration));
      } else if (event.shiftKey) {
        event.preventDefault();
        const delta = event.deltaX !== 0 ? event.deltaX : event.deltaY;
        const pixels = wheelPixels(delta, event.deltaMode, box.width);
        changeView(panView(view, box.width > 0 ? (pixels / box.width) * (view.end - view.start) : 0, duration));
      }
    };
    target.addEventListener("wheel", onWheel, { passive: false });
    return () => target.removeEventListener("wheel", onWheel);
  }, [laneElement, view, duration, changeView]);

  if (!(duration > 0)) return null;

  const span = view.end - view.start;
  const timeAt = (clientX: number) => {
    const box = lane.current?.getBoundingClientRect();
    return box ? timeAtX(clientX - box.left, box.width, view) : view.start;
  };
  const write = (clip: Clip, start: number, end: number) =>
    onUpdateClip({ ...clip, start: formatTime(start), end: formatTime(end) });

  const onLaneDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const at = timeAt(event.clientX);
    const target = (event.target as HTMLElement).closest<HTMLElement>("[data-lane-clip]");
    const clip = target ? clips.find((entry) => entry.id === target.dataset.laneClip) : undefined;
    if (!clip) {
      if (onAddClipAt) onAddClipAt(at);
      else onSeek(at);
      return;
    }
    if (clip.id !== selectedClipId) {
      onSelectClip(clip.id);
      onSeek(at);
      return;
    }
    const range = clipRange(clip);
    if (!range) return;
    const edge = (event.target as HTMLElement).dataset.edge as "start" | "end" | undefined;
    drag.current = edge
      ? { kind: edge, clip, moved: false }
      : { kind: "move", clip, offset: at - range.start, length: range.end - range.start, moved: false };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    event.preventDefault();
  };

  const onLaneMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = lane.current?.getBoundingClientRect();
    if (box) setHoverX(event.clientX - box.left);
    const current = drag.current;
    if (!current || current.kind === "pan") return;
    if (!current.moved) {
      current.moved = true;
      onEditStart?.();
    }
    const at = timeAt(event.clientX);
    const range = clipRange(current.clip);
    if (!range) return;
    if (current.kind === "move") {
      const start = clampClipStart(at - current.offset, current.length, duration);
      write(current.clip, start, start + current.length);
      onSeek(start);
    } else if (current.kind === "start") {
      const start = clampStartEdge(at, range.end);
      onUpdateClip({ ...current.clip, start: formatTime(start) });
      onSeek(start);
    } else {
      const end = clampEndEdge(at, range.start, duration);
      onUpdateClip({ ...current.clip, end: formatTime(end) });
      onSeek(end);
    }
  };
  const endDrag = () => {
    drag.current = null;
  };

  // ---- minimap ----
  const mapTime = (clientX: number) => {
    const box = minimap.current?.getBoundingClientRect();
    return box ? timeAtX(clientX - box.left, box.width, wholeView(duration)) : 0;
  };
  const onMapDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || event.detail > 1) return;
    const onBox = (event.target as HTMLElement).closest("[data-view-box]") !== null;
    const from = onBox ? view : centerView(view, mapTime(event.clientX), duration);
    if (!onBox) changeView(from);
    drag.current = { kind: "pan", startX: event.clientX, from };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onMapMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    const box = minimap.current?.getBoundingClientRect();
    if (!current || current.kind !== "pan" || !box || box.width <= 0) return;
    changeView(panView(current.from, ((event.clientX - current.startX) / box.width) * duration, duration));
  };

  const playheadInView = currentTime >= view.start && currentTime <= view.end;
  const hoverTime = hoverX !== null && width > 0 ? timeAtX(hoverX, width, view) : null;
  const showFilmstrip = Boolean(itemId) || sprites !== undefined;

  return (
    <div className="clip-lane" data-testid="clip-lane" data-view-start={view.start} data-view-end={view.end}>
      <div
        ref={minimap}
        className="lane-minimap"
        title={t("content.cut.lane.minimap")}
        onPointerDown={onMapDown}
        onPointerMove={onMapMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onDoubleClick={() => changeView(wholeView(duration))}
        data-testid="lane-minimap"
      >
        {clips.map((clip) => {
          const range = clipRange(clip);
          if (!range) return null;
          return (
            <span
              key={clip.id}
              className={["minimap-clip", clip.id === selectedClipId ? "minimap-clip-selected" : ""].filter(Boolean).join(" ")}
              style={{ left: `${(range.start / duration) * 100}%`, width: `${((range.end - range.start) / duration) * 100}%` }}
            />
          );
        })}
        <span
          className="minimap-view"
          data-view-box=""
          style={{ left: `${(view.start / duration) * 100}%`, width: `${(span / duration) * 100}%` }}
        />
        <span className="minimap-playhead" style={{ left: `${(Math.min(Math.max(currentTime, 0), duration) / duration) * 100}%` }} />
      </div>
      <div
        ref={laneRef}
        className="lane-main"
        style={{ height: LANE_HEIGHT }}
        title={t("content.cut.lane.main")}
        onPointerDown={onLaneDown}
        onPointerMove={onLaneMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onPointerLeave={() => setHoverX(null)}
        data-testid="lane-main"
      >
        {showFilmstrip && (
          <TimelineFilmstrip view={view} width={width} height={LANE_HEIGHT} sprite={frames.sprite} aspect={frames.aspect} generating={frames.generating} />
        )}
        {clips.map((clip) => {
          const range = clipRange(clip);
          if (!range || range.end <= view.start || range.start >= view.end) return null;
          const left = percentInView(range.start, view);
          const right = percentInView(range.end, view);
          const selected = clip.id === selectedClipId;
          const number = numbers.get(clip.id);
          return (
            <div
              key={clip.id}
              className={["lane-clip", selected ? "lane-clip-selected" : ""].filter(Boolean).join(" ")}
              data-lane-clip={clip.id}
              style={{ left: `${left}%`, width: `${right - left}%` }}
              title={`#${number ?? ""} ${clip.name} ${clip.start} → ${clip.end}`}
            >
              <LaneTag clip={clip} number={number} />
              {selected && (
                <>
                  <span className="lane-edge lane-edge-start" data-edge="start" data-testid="edge-start" />
                  <span className="lane-edge lane-edge-end" data-edge="end" data-testid="edge-end" />
                </>
              )}
            </div>
          );
        })}
        {playheadInView && <span className="lane-playhead" style={{ left: `${percentInView(currentTime, view)}%` }} />}
        {hoverThumb && itemId && hoverTime !== null && width > 0 && (
          <TimelineThumb
            frame={frames.sprite(hoverTime)}
            leftPct={(hoverX! / width) * 100}
            label={formatTime(hoverTime)}
            aspect={frames.aspect}
            loading={frames.generating}
          />
        )}
      </div>
    </div>
  );
}
