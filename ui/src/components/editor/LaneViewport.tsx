// A zoomable time window for the edit flow's lanes: Ctrl/Cmd+wheel zooms
// around the pointer, Shift+wheel pans, the minimap under the lanes shows the
// visible window, drags it, centres it on a click, restores the whole view on
// a double click.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { centerView, clampView, isWholeView, panView, timeAtX, wheelPixels, wholeView, zoomView, ZOOM_STEP, type LaneView } from "../../domains/clips/lane";
import { isMacOS } from "../../core/platform";

export interface LaneViewApi {
  view: LaneView;
  setView(view: LaneView): void;
  minSpan: number;
}

export function useLaneView(duration: number, minSpan: number): LaneViewApi {
  const [view, setRaw] = useState<LaneView>(() => wholeView(duration));
  const last = useRef(duration);
  useEffect(() => {
    // A new duration (the video reported it) shows the whole of it again when the whole was shown.
    setRaw((current) => (isWholeView(current, last.current) ? wholeView(duration) : clampView(current, duration, minSpan)));
    last.current = duration;
  }, [duration, minSpan]);
  const setView = useCallback((next: LaneView) => setRaw(clampView(next, duration, minSpan)), [duration, minSpan]);
  return { view, setView, minSpan };
}

/** Wheel zoom and pan on an element; a native listener, so the page does not scroll meanwhile. */
export function useLaneWheel(target: RefObject<HTMLElement | null>, api: LaneViewApi, duration: number): void {
  const state = useRef({ api, duration });
  state.current = { api, duration };
  useEffect(() => {
    const element = target.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const { api: lane, duration: length } = state.current;
      const zoom = isMacOS() ? event.metaKey : event.ctrlKey;
      if (!zoom && !event.shiftKey) return;
      event.preventDefault();
      const rect = element.getBoundingClientRect();
      if (zoom) {
        const anchor = timeAtX(event.clientX - rect.left, rect.width, lane.view);
        const notches = Math.sign(event.deltaY);
        if (notches === 0) return;
        lane.setView(zoomView(lane.view, notches > 0 ? ZOOM_STEP : 1 / ZOOM_STEP, anchor, length, lane.minSpan));
        return;
      }
      const pixels = wheelPixels(event.deltaY || event.deltaX, event.deltaMode, rect.width);
      const seconds = rect.width > 0 ? (pixels / rect.width) * (lane.view.end - lane.view.start) : 0;
      lane.setView(panView(lane.view, seconds, length, lane.minSpan));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [target]);
}

export function LaneMinimap({ api, duration, playhead }: { api: LaneViewApi; duration: number; playhead: number }) {
  const { t } = useTranslation();
  const bar = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; view: LaneView; moved: boolean } | null>(null);
  if (!(duration > 0)) return null;
  const left = (api.view.start / duration) * 100;
  const width = ((api.view.end - api.view.start) / duration) * 100;
  const onDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { x: event.clientX, view: api.view, moved: false };
  };
  const onMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    const rect = bar.current?.getBoundingClientRect();
    if (!start || !rect || !(rect.width > 0)) return;
    const dx = event.clientX - start.x;
    if (Math.abs(dx) > 2) start.moved = true;
    if (start.moved) api.setView(panView(start.view, (dx / rect.width) * duration, duration, api.minSpan));
  };
  const onUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    drag.current = null;
    const rect = bar.current?.getBoundingClientRect();
    if (!start || start.moved || !rect) return;
    api.setView(centerView(api.view, timeAtX(event.clientX - rect.left, rect.width, wholeView(duration)), duration, api.minSpan));
  };
  return (
    <div
      ref={bar}
      className="lane-minimap"
      title={t("editor.timeline.minimap")}
      data-testid="lane-minimap"
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onDoubleClick={() => api.setView(wholeView(duration))}
    >
      <div className="lane-minimap-window" style={{ left: `${left}%`, width: `${width}%` }} />
      <div className="lane-minimap-playhead" style={{ left: `${(playhead / duration) * 100}%` }} />
    </div>
  );
}

export function LaneFrame({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={["lane-frame", className].filter(Boolean).join(" ")}>{children}</div>;
}
