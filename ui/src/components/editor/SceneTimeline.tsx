// The editor's timeline: the lane of scenes with draggable boundaries over
// the source's thumbnails, zoomable down to one second, with a minimap.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { percentInView, timeAtX } from "../../domains/clips/lane";
import type { EditorSceneDraft } from "../../domains/editor/scenes";
import { useSprites } from "../../domains/sprites/hooks";
import { TimelineFilmstrip } from "../clips/TimelineFilmstrip";
import { LaneMinimap, useLaneView, useLaneWheel } from "./LaneViewport";

export const EDITOR_MIN_SPAN = 1;

function useWidth(target: React.RefObject<HTMLElement>): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const element = target.current;
    if (!element) return;
    setWidth(element.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(element.getBoundingClientRect().width));
    observer.observe(element);
    return () => observer.disconnect();
  }, [target]);
  return width;
}

export interface SceneTimelineProps {
  scenes: readonly EditorSceneDraft[];
  activeIndex: number;
  duration: number;
  time: number;
  /** The item whose thumbnails show under the scenes; none for a compiled source. */
  itemId: string | null;
  trimStart: number;
  onSeek(t: number): void;
  onSceneClick(index: number): void;
  onBoundaryStart(): void;
  onBoundary(index: number, t: number): void;
}

const LANE_HEIGHT = 44;

export function SceneTimeline({ scenes, activeIndex, duration, time, itemId, trimStart, onSeek, onSceneClick, onBoundaryStart, onBoundary }: SceneTimelineProps) {
  const { t } = useTranslation();
  const lane = useLaneView(duration, EDITOR_MIN_SPAN);
  const box = useRef<HTMLDivElement>(null);
  useLaneWheel(box, lane, duration);
  const width = useWidth(box);
  const sprites = useSprites(itemId);
  const drag = useRef<number | null>(null);
  const timeAt = (clientX: number) => {
    const rect = box.current?.getBoundingClientRect();
    return rect ? timeAtX(clientX - rect.left, rect.width, lane.view) : 0;
  };
  const onBoundaryDown = (event: ReactPointerEvent<HTMLElement>, index: number) => {
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = index;
    onBoundaryStart();
  };
  const onMove = (event: ReactPointerEvent<HTMLElement>) => {
    if (drag.current === null) return;
    onBoundary(drag.current, timeAt(event.clientX));
  };
  const onUp = () => {
    drag.current = null;
  };
  return (
    <div className="scene-timeline" data-testid="scene-timeline">
      <div
        ref={box}
        className="scene-lane"
        style={{ height: LANE_HEIGHT }}
        onPointerDown={(event) => {
          if (event.button === 0) onSeek(timeAt(event.clientX));
        }}
        onPointerMove={onMove}
        onPointerUp={onUp}
        title={t("editor.timeline.zoomHint")}
      >
        {itemId && (
          <div className="scene-lane-film">
            <TimelineFilmstrip
              view={lane.view}
              width={width}
              height={LANE_HEIGHT}
              sprite={(seconds) => sprites.sprite(seconds + trimStart)}
              aspect={sprites.aspect}
              generating={sprites.generating}
            />
          </div>
        )}
        {scenes.map((scene, index) => {
          const left = percentInView(scene.startSeconds, lane.view);
          const right = percentInView(scene.endSeconds, lane.view);
          return (
            <div
              key={scene.uid}
              className={["scene-block", index === activeIndex ? "scene-block-active" : ""].filter(Boolean).join(" ")}
              data-testid="scene-block"
              style={{ left: `${left}%`, width: `${right - left}%`, borderColor: scene.accentColor }}
              onPointerDown={(event) => {
                if (event.button !== 0) return;
                event.stopPropagation();
                onSceneClick(index);
              }}
            >
              <span className="scene-block-label">{scene.name || t("editor.sceneLabel", { n: index + 1 })}</span>
              {index < scenes.length - 1 && (
                <span className="scene-boundary" data-testid="scene-boundary" onPointerDown={(event) => onBoundaryDown(event, index)} onPointerMove={onMove} onPointerUp={onUp} />
              )}
            </div>
          );
        })}
        <div className="lane-playhead" style={{ left: `${percentInView(time, lane.view)}%` }} />
      </div>
      <LaneMinimap api={lane} duration={duration} playhead={time} />
    </div>
  );
}
