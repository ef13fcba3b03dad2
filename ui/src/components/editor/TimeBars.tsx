// A lane of bars over the edit's time (audio tracks, chat boxes): a click on
// the empty lane asks for a new bar there; a bar is moved by its body and
// resized by its edges, at least half a second, snapping with the magnet.
import { useRef } from "react";
import { dragTrackBar, moveBarGroup, resizeBarGroup } from "../../domains/editor/audioTracks";
import type { TimeWindow } from "../../domains/editor/ranges";

export interface LaneBar extends TimeWindow {
  uid: string;
  label: string;
  color?: string;
}

export interface TimeBarsProps {
  bars: readonly LaneBar[];
  duration: number;
  time: number;
  selected: ReadonlySet<string>;
  magnet: boolean;
  testId: string;
  onSelect(uid: string, add: boolean): void;
  onLaneClick(t: number): void;
  /** A drag starts: one undo step for the whole drag. */
  onDragStart?(): void;
  /** Bars moved or resized: one, or the whole selection moved together. */
  onChange(changes: { uid: string; window: TimeWindow }[]): void;
}

type Drag = { uid: string; part: "body" | "start" | "end"; grab: number; group: boolean; origin: readonly LaneBar[] };

export function TimeBars({ bars, duration, time, selected, magnet, testId, onSelect, onLaneClick, onDragStart, onChange }: TimeBarsProps) {
  const lane = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const width = () => lane.current?.getBoundingClientRect().width ?? 0;
  const timeAt = (clientX: number) => {
    const box = lane.current?.getBoundingClientRect();
    if (!box || !(box.width > 0) || !(duration > 0)) return 0;
    return Math.min(Math.max(((clientX - box.left) / box.width) * duration, 0), duration);
  };
  const pct = (v: number) => `${(duration > 0 ? (v / duration) * 100 : 0).toFixed(3)}%`;
  return (
    <div
      ref={lane}
      className="time-bars"
      data-testid={testId}
      onClick={(event) => {
        if (event.target === event.currentTarget) onLaneClick(timeAt(event.clientX));
      }}
      onPointerMove={(event) => {
        const active = drag.current;
        const bar = active && bars.find((b) => b.uid === active.uid);
        if (!active || !bar) return;
        const at = timeAt(event.clientX);
        if (active.group) {
          const start = active.origin.find((b) => b.uid === bar.uid)!;
          const moved =
            active.part === "body"
              ? moveBarGroup(active.origin, selected, at - active.grab - start.startSeconds, duration)
              : resizeBarGroup(active.origin, selected, active.part, at - (active.part === "start" ? start.startSeconds : start.endSeconds), duration);
          onChange(moved.map((b) => ({ uid: b.uid, window: { startSeconds: b.startSeconds, endSeconds: b.endSeconds } })));
          return;
        }
        const others = bars.filter((b) => b.uid !== bar.uid);
        const pxPerSecond = duration > 0 ? width() / duration : 0;
        const next = dragTrackBar(bar, active.part, active.part === "body" ? at - active.grab : at, others, duration, pxPerSecond, magnet);
        onChange([{ uid: bar.uid, window: { startSeconds: next.startSeconds, endSeconds: next.endSeconds } }]);
      }}
      onPointerUp={() => {
        drag.current = null;
      }}
    >
      {bars.map((bar) => {
        const start = (part: Drag["part"]) => (event: React.PointerEvent) => {
          if (event.button !== 0) return;
          event.stopPropagation();
          (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
          const modifier = event.shiftKey || event.ctrlKey || event.metaKey;
          if (!selected.has(bar.uid) || modifier) onSelect(bar.uid, modifier);
          onDragStart?.();
          const group = !modifier && selected.has(bar.uid) && selected.size > 1;
          drag.current = { uid: bar.uid, part, grab: timeAt(event.clientX) - bar.startSeconds, group, origin: bars.map((b) => ({ ...b })) };
        };
        return (
          <div
            key={bar.uid}
            className={selected.has(bar.uid) ? "time-bar selected" : "time-bar"}
            data-testid={`${testId}-bar`}
            style={{ left: pct(bar.startSeconds), width: pct(bar.endSeconds - bar.startSeconds), ...(bar.color ? { background: bar.color } : {}) }}
            title={bar.label}
            onPointerDown={start("body")}
            onClick={(event) => event.stopPropagation()}
          >
            <span className="time-bar-edge start" onPointerDown={start("start")} />
            <span className="time-bar-label">{bar.label}</span>
            <span className="time-bar-edge end" onPointerDown={start("end")} />
          </div>
        );
      })}
      {duration > 0 && <div className="lane-playhead" style={{ left: pct(time) }} />}
    </div>
  );
}
