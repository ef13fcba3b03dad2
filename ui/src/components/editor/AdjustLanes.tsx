// The adjust step's lanes: the joined timeline of all cuts, and in segment
// mode one lane per source with its cuts as draggable windows.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { percentInView, timeAtX } from "../../domains/clips/lane";
import { outputLength, outputStarts, sameSource, type AdjustClip } from "../../domains/editor/adjust";
import { ContextMenu, type ContextMenuItem } from "../ContextMenu";
import { LaneMinimap, useLaneView, useLaneWheel } from "./LaneViewport";

const MIN_SPAN = 1;
const DRAG_SLOP = 4;

export function JoinedLane({ clips, total, playhead, selected, onSeek, onSelect }: {
  clips: readonly AdjustClip[];
  total: number;
  playhead: number;
  selected: ReadonlySet<string>;
  onSeek(t: number): void;
  onSelect(uid: string, toggle: boolean): void;
}) {
  const lane = useLaneView(total, MIN_SPAN);
  const box = useRef<HTMLDivElement>(null);
  useLaneWheel(box, lane, total);
  const starts = outputStarts(clips);
  const seekAt = (event: ReactPointerEvent<HTMLDivElement>) => {
    const rect = box.current?.getBoundingClientRect();
    if (rect) onSeek(timeAtX(event.clientX - rect.left, rect.width, lane.view));
  };
  return (
    <div className="adjust-lane-wrap">
      <div ref={box} className="adjust-lane" data-testid="joined-lane" onPointerDown={seekAt}>
        {clips.map((clip, i) => {
          const left = percentInView(starts[i]!, lane.view);
          const width = percentInView(starts[i]! + outputLength(clip), lane.view) - left;
          return (
            <div
              key={clip.uid}
              className={["adjust-lane-block", selected.has(clip.uid) ? "adjust-lane-block-selected" : ""].filter(Boolean).join(" ")}
              style={{ left: `${left}%`, width: `${width}%`, background: clip.color }}
              onDoubleClick={(event) => onSelect(clip.uid, event.ctrlKey || event.metaKey)}
            >
              <span>{i + 1}</span>
            </div>
          );
        })}
        <div className="lane-playhead" style={{ left: `${percentInView(playhead, lane.view)}%` }} />
      </div>
      <LaneMinimap api={lane} duration={total} playhead={playhead} />
    </div>
  );
}

type Drag = { uid: string; kind: "start" | "end" | "move"; x: number; startSec: number; endSec: number; moved: boolean; checkpointed: boolean };

export interface SegmentLaneHandlers {
  onSeek(t: number): void;
  onActivate(clip: AdjustClip): void;
  onSelect(uid: string, toggle: boolean): void;
  /** Called once when a drag starts, so it records one checkpoint. */
  onDragStart(): void;
  onEdge(uid: string, edge: "start" | "end", t: number): void;
  onMoveWindow(uid: string, start: number): void;
  onSplitAt(clip: AdjustClip, t: number): void;
  onAddSegment(like: AdjustClip, t: number): void;
  onRemove(uid: string): void;
}

function SourceLane({ clips, lead, active, playhead, selected, handlers }: {
  clips: readonly AdjustClip[];
  lead: AdjustClip;
  active: boolean;
  playhead: number;
  selected: ReadonlySet<string>;
  handlers: SegmentLaneHandlers;
}) {
  const { t } = useTranslation();
  const duration = lead.sourceDurationSeconds ?? Math.max(...clips.map((clip) => clip.endSec), 1);
  const lane = useLaneView(duration, MIN_SPAN);
  const box = useRef<HTMLDivElement>(null);
  useLaneWheel(box, lane, duration);
  const drag = useRef<Drag | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; time: number; clip: AdjustClip | null } | null>(null);
  const timeAt = (clientX: number) => {
    const rect = box.current?.getBoundingClientRect();
    return rect ? timeAtX(clientX - rect.left, rect.width, lane.view) : 0;
  };
  const clipAt = (time: number) => clips.find((clip) => time >= clip.startSec && time <= clip.endSec) ?? null;
  const secondsPerPixel = () => {
    const width = box.current?.getBoundingClientRect().width ?? 0;
    return width > 0 ? (lane.view.end - lane.view.start) / width : 0;
  };
  const onDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const time = timeAt(event.clientX);
    const target = (event.target as HTMLElement).closest<HTMLElement>("[data-clip-uid]");
    const uid = target?.dataset.clipUid;
    const edge = (event.target as HTMLElement).dataset.edge as "start" | "end" | undefined;
    const clip = uid ? clips.find((c) => c.uid === uid) : clipAt(time);
    if (event.ctrlKey || event.metaKey) {
      if (clip) handlers.onSelect(clip.uid, true);
      return;
    }
    if (!active) {
      handlers.onActivate(clip ?? lead);
      if (clip) handlers.onSelect(clip.uid, false);
      return;
    }
    if (clip && (edge || selected.has(clip.uid))) {
      event.currentTarget.setPointerCapture?.(event.pointerId);
      drag.current = { uid: clip.uid, kind: edge ?? "move", x: event.clientX, startSec: clip.startSec, endSec: clip.endSec, moved: false, checkpointed: false };
      return;
    }
    handlers.onSeek(time);
    if (clip) handlers.onSelect(clip.uid, false);
  };
  const onMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current) return;
    const dx = event.clientX - current.x;
    if (!current.moved && Math.abs(dx) <= DRAG_SLOP) return;
    current.moved = true;
    if (!current.checkpointed) {
      current.checkpointed = true;
      handlers.onDragStart();
    }
    const shift = dx * secondsPerPixel();
    if (current.kind === "start") handlers.onEdge(current.uid, "start", current.startSec + shift);
    else if (current.kind === "end") handlers.onEdge(current.uid, "end", current.endSec + shift);
    else handlers.onMoveWindow(current.uid, current.startSec + shift);
  };
  const onUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    drag.current = null;
    if (current && !current.moved) handlers.onSeek(timeAt(event.clientX));
  };
  const menuItems = (): ContextMenuItem[] => {
    if (!menu) return [];
    const add = { label: t("editor.adjust.addSegment"), onSelect: () => handlers.onAddSegment(menu.clip ?? lead, menu.time) };
    if (!menu.clip) return [add];
    const clip = menu.clip;
    return [
      { label: t("editor.adjust.splitHere"), onSelect: () => handlers.onSplitAt(clip, menu.time) },
      add,
      "separator",
      { label: t("editor.adjust.remove"), destructive: true, onSelect: () => handlers.onRemove(clip.uid) },
    ];
  };
  return (
    <div className={["adjust-lane-wrap", active ? "adjust-lane-active" : ""].filter(Boolean).join(" ")} data-testid="segment-lane">
      <div className="adjust-lane-title small">{lead.title}</div>
      <div
        ref={box}
        className="adjust-lane"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onContextMenu={(event) => {
          event.preventDefault();
          const time = timeAt(event.clientX);
          setMenu({ x: event.clientX, y: event.clientY, time, clip: clipAt(time) });
        }}
      >
        {clips.map((clip) => {
          const left = percentInView(clip.startSec, lane.view);
          const width = percentInView(clip.endSec, lane.view) - left;
          return (
            <div
              key={clip.uid}
              data-clip-uid={clip.uid}
              className={["adjust-lane-block", selected.has(clip.uid) ? "adjust-lane-block-selected" : ""].filter(Boolean).join(" ")}
              style={{ left: `${left}%`, width: `${width}%`, background: clip.color }}
            >
              <span className="adjust-lane-edge" data-edge="start" />
              <span className="adjust-lane-name">{clip.name ?? ""}</span>
              <span className="adjust-lane-edge adjust-lane-edge-end" data-edge="end" />
            </div>
          );
        })}
        {active && <div className="lane-playhead" style={{ left: `${percentInView(playhead, lane.view)}%` }} />}
      </div>
      <LaneMinimap api={lane} duration={duration} playhead={active ? playhead : 0} />
      {menu && <ContextMenu x={menu.x} y={menu.y} header={lead.title} items={menuItems()} onClose={() => setMenu(null)} />}
    </div>
  );
}

/** One lane per source, in the order the sources first appear. */
export function SegmentLanes({ clips, active, playhead, selected, handlers }: {
  clips: readonly AdjustClip[];
  active: AdjustClip | null;
  playhead: number;
  selected: ReadonlySet<string>;
  handlers: SegmentLaneHandlers;
}) {
  const groups: AdjustClip[][] = [];
  for (const clip of clips) {
    const group = groups.find((g) => sameSource(g[0]!, clip));
    if (group) group.push(clip);
    else groups.push([clip]);
  }
  return (
    <div className="adjust-segment-lanes">
      {groups.map((group) => (
        <SourceLane
          key={group[0]!.uid}
          clips={group}
          lead={group[0]!}
          active={!!active && sameSource(active, group[0]!)}
          playhead={playhead}
          selected={selected}
          handlers={handlers}
        />
      ))}
    </div>
  );
}
