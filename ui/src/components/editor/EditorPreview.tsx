// The output frame at the playhead: the active scene drawn on a canvas, with
// detached boxes moved and resized on top (edges snapping while Shift is
// held) and dividers between rows and regions of the selection.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import Moveable from "react-moveable";
import { fileUrl } from "../../core/shell";
import { clampOutBox, sceneLayout, type EditorRegionDraft, type EditorSceneDraft, type RegionSlot } from "../../domains/editor/scenes";
import { drawFrame, type Drawable, type DrawSources } from "./draw";
import { FitBox } from "./FitBox";
import { snapGuides, useShiftHeld } from "./snapGuides";

export interface EditorPreviewProps {
  scenes: readonly EditorSceneDraft[];
  activeIndex: number;
  time: number;
  outW: number;
  outH: number;
  main: React.RefObject<HTMLVideoElement>;
  playing: boolean;
  selected: ReadonlySet<string>;
  overlaysPath: string | null;
  /** Live change of a region's out box (fractions of the frame). */
  onBoxChange(uid: string, box: { outX: number; outY: number; outWidth: number; outHeight: number }): void;
  onRowDivider(rowIndex: number, firstPx: number, pairPx: number): void;
  onRegionDivider(rowUid: string, regionIndex: number, firstPx: number, pairPx: number): void;
  /** A drag starts: one undo snapshot. */
  onDragStart(): void;
  onSelect(uid: string, add: boolean): void;
  /** The canvas, for the composed screenshot. */
  canvasRef?: React.MutableRefObject<HTMLCanvasElement | null>;
  /** Draws the frame at the playhead with the preview's own media at any size (the screenshot). */
  drawRef?: React.MutableRefObject<((ctx: CanvasRenderingContext2D, width: number, height: number) => void) | null>;
  className?: string;
  /** Drawn over the frame (the media layers). */
  children?: React.ReactNode;
}

/** Elements for region videos and overlays, created once per URL and kept while in use. */
function useMediaPool() {
  const videos = useRef(new Map<string, HTMLVideoElement>());
  const pictures = useRef(new Map<string, Drawable>());
  useEffect(
    () => () => {
      for (const video of videos.current.values()) {
        video.pause();
        video.removeAttribute("src");
        video.load();
      }
    },
    [],
  );
  return useMemo(() => ({
    video(url: string): HTMLVideoElement {
      let element = videos.current.get(url);
      if (!element) {
        element = document.createElement("video");
        element.src = url;
        element.preload = "auto";
        element.playsInline = true;
        videos.current.set(url, element);
      }
      return element;
    },
    picture(url: string, video: boolean): Drawable {
      let element = pictures.current.get(url);
      if (!element) {
        if (video) {
          const v = document.createElement("video");
          v.src = url;
          v.muted = true;
          v.loop = true;
          v.playsInline = true;
          element = v;
        } else {
          const image = new Image();
          image.src = url;
          element = image;
        }
        pictures.current.set(url, element);
      }
      return element;
    },
  }), []);
}

export function EditorPreview(props: EditorPreviewProps) {
  const { scenes, activeIndex, time, outW, outH, playing, overlaysPath } = props;
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const scratch = useRef<CanvasRenderingContext2D | null>(null);
  const pool = useMediaPool();
  const [display, setDisplay] = useState({ width: 0, height: 0 });
  const scene = scenes[activeIndex];

  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      setDisplay({ width: rect.width, height: rect.height });
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const state = useRef(props);
  state.current = props;

  const sources: DrawSources = useMemo(
    () => ({
      main: null,
      regionVideo: (url) => pool.video(url),
      overlay: (file) => {
        const dir = state.current.overlaysPath;
        if (!dir) return null;
        return pool.picture(fileUrl(`${dir.replace(/[\\/]+$/, "")}/${file}`), /\.(mp4|webm|mov|mkv|m4v)$/i.test(file));
      },
    }),
    [pool],
  );

  // Region videos follow the playhead of their scene; overlays that are videos loop while the player plays.
  useEffect(() => {
    if (!scene) return;
    for (const region of scene.rows.flatMap((row) => row.regions)) {
      if (!region.videoUrl) continue;
      const element = pool.video(region.videoUrl);
      element.muted = true;
      const target = (region.videoStart ?? 0) + (time - scene.startSeconds);
      const inside = region.videoEnd === undefined || target < region.videoEnd;
      if (Math.abs(element.currentTime - target) > 0.3 && inside) element.currentTime = Math.max(0, target);
      if (playing && inside) void Promise.resolve(element.play()).catch(() => undefined);
      else element.pause();
    }
    if (scene.overlay?.kind === "video" && overlaysPath) {
      const element = sources.overlay(scene.overlay.file);
      if (element instanceof HTMLVideoElement) {
        if (playing) void Promise.resolve(element.play()).catch(() => undefined);
        else element.pause();
      }
    }
  }, [scene, time, playing, pool, sources, overlaysPath]);

  const scratchContext = () => {
    if (!scratch.current) scratch.current = document.createElement("canvas").getContext("2d");
    return scratch.current;
  };
  if (props.drawRef) {
    props.drawRef.current = (ctx, width, height) => {
      const current = state.current;
      drawFrame(ctx, current.scenes, current.activeIndex, current.time, width, height, { ...sources, main: current.main.current }, scratchContext);
    };
  }

  // Draws every animation frame: the video moves on its own between React updates.
  useEffect(() => {
    let handle = 0;
    const draw = () => {
      handle = requestAnimationFrame(draw);
      const element = canvas.current;
      const ctx = element?.getContext("2d");
      if (!element || !ctx) return;
      const current = state.current;
      const width = Math.max(2, Math.round(display.width));
      const height = Math.max(2, Math.round(display.height));
      if (element.width !== width || element.height !== height) {
        element.width = width;
        element.height = height;
      }
      const video = current.main.current;
      const t = video && current.playing ? video.currentTime - (video.dataset.trimStart ? Number(video.dataset.trimStart) : 0) : current.time;
      drawFrame(ctx, current.scenes, current.activeIndex, t, width, height, { ...sources, main: video }, scratchContext);
    };
    handle = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(handle);
  }, [display, sources]);

  const slots = scene && display.width > 0 ? sceneLayout(scene, display.width, display.height) : [];
  const byUid = new Map((scene?.rows ?? []).flatMap((row) => row.regions.map((region) => [region.uid, region] as const)));
  return (
    <FitBox ref={frame} aspect={outW / outH} className={["editor-preview", props.className].filter(Boolean).join(" ")} testId="editor-preview">
      <canvas
        ref={(element) => {
          canvas.current = element;
          if (props.canvasRef) props.canvasRef.current = element;
        }}
        className="editor-preview-canvas"
      />
      {scene && <Dividers {...props} scene={scene} slots={slots} display={display} />}
      {slots
        .filter((slot) => slot.detached)
        .map((slot) => (
          <DetachedBox key={slot.uid} {...props} slot={slot} region={byUid.get(slot.uid)!} display={display} others={slots.filter((s) => s.detached && s.uid !== slot.uid)} />
        ))}
      {props.children}
    </FitBox>
  );
}

function DetachedBox({ slot, region, display, others, selected, onBoxChange, onDragStart, onSelect }: EditorPreviewProps & {
  slot: RegionSlot;
  region: EditorRegionDraft;
  display: { width: number; height: number };
  others: RegionSlot[];
}) {
  const box = useRef<HTMLDivElement>(null);
  const shift = useShiftHeld();
  const isSelected = selected.has(region.uid);
  const toFractions = (left: number, top: number, width: number, height: number) =>
    clampOutBox({ ...region, outX: left / display.width, outY: top / display.height, outWidth: width / display.width, outHeight: height / display.height });
  const commit = (left: number, top: number, width: number, height: number) => {
    const next = toFractions(left, top, width, height);
    onBoxChange(region.uid, { outX: next.outX!, outY: next.outY!, outWidth: next.outWidth!, outHeight: next.outHeight! });
  };
  return (
    <>
      <div
        ref={box}
        className={["editor-detached-box", isSelected ? "editor-box-selected" : ""].filter(Boolean).join(" ")}
        data-testid="detached-box"
        style={{ left: slot.x, top: slot.y, width: slot.width, height: slot.height }}
        onPointerDown={(event) => onSelect(region.uid, event.shiftKey || event.ctrlKey || event.metaKey)}
      />
      {isSelected && (
        <Moveable
          target={box}
          draggable
          resizable
          origin={false}
          {...snapGuides(shift, display.width, display.height, others)}
          onDragStart={onDragStart}
          onResizeStart={onDragStart}
          onDrag={(event) => commit(event.left, event.top, slot.width, slot.height)}
          onResize={(event) => commit(event.drag.left, event.drag.top, event.width, event.height)}
        />
      )}
    </>
  );
}

/** Handles between the rows and between the regions of the selection's rows; dragging splits the pair's weight. */
function Dividers({ scene, slots, selected, display, outW, outH, onRowDivider, onRegionDivider, onDragStart }: EditorPreviewProps & {
  scene: EditorSceneDraft;
  slots: RegionSlot[];
  display: { width: number; height: number };
}) {
  const drag = useRef<{ kind: "row" | "region"; rowIndex: number; regionIndex: number; origin: number; pair: number } | null>(null);
  const frameRect = useRef<DOMRect | null>(null);
  const attached = slots.filter((slot) => !slot.detached);
  const rowsShown = [...new Set(attached.map((slot) => slot.rowIndex))];
  const handles: { key: string; style: React.CSSProperties; start(event: ReactPointerEvent<HTMLDivElement>): void }[] = [];
  const involved = (rowIndex: number) => scene.rows[rowIndex]?.regions.some((region) => selected.has(region.uid)) ?? false;
  for (let k = 0; k + 1 < rowsShown.length; k += 1) {
    const a = rowsShown[k]!;
    const b = rowsShown[k + 1]!;
    if (!involved(a) && !involved(b)) continue;
    const top = attached.find((slot) => slot.rowIndex === a)!;
    const bottom = attached.find((slot) => slot.rowIndex === b)!;
    handles.push({
      key: `row-${a}`,
      style: { left: 0, right: 0, top: bottom.y - 4, height: 8, cursor: "row-resize" },
      start: () => {
        drag.current = { kind: "row", rowIndex: a, regionIndex: 0, origin: top.y, pair: top.height + bottom.height };
      },
    });
  }
  for (const rowIndex of rowsShown) {
    if (!involved(rowIndex)) continue;
    const inRow = attached.filter((slot) => slot.rowIndex === rowIndex);
    for (let j = 0; j + 1 < inRow.length; j += 1) {
      const left = inRow[j]!;
      const right = inRow[j + 1]!;
      handles.push({
        key: `region-${rowIndex}-${j}`,
        style: { top: left.y, height: left.height, left: right.x - 4, width: 8, cursor: "col-resize" },
        start: () => {
          drag.current = { kind: "region", rowIndex, regionIndex: j, origin: left.x, pair: left.width + right.width };
        },
      });
    }
  }
  if (handles.length === 0 || !(display.height > 0)) return null;
  const scaleY = outH / display.height;
  const scaleX = display.width > 0 ? outW / display.width : 1;
  return (
    <>
      {handles.map((handle) => (
        <div
          key={handle.key}
          className="editor-divider"
          data-testid="editor-divider"
          style={handle.style}
          onPointerDown={(event) => {
            event.stopPropagation();
            event.currentTarget.setPointerCapture?.(event.pointerId);
            frameRect.current = (event.currentTarget.parentElement as HTMLElement).getBoundingClientRect();
            handle.start(event);
            onDragStart();
          }}
          onPointerMove={(event) => {
            const current = drag.current;
            const rect = frameRect.current;
            if (!current || !rect) return;
            // Weights are shared in output pixels, where the smallest slot is 96 px.
            if (current.kind === "row") {
              const first = event.clientY - rect.top - current.origin;
              onRowDivider(current.rowIndex, first * scaleY, current.pair * scaleY);
            } else {
              const first = event.clientX - rect.left - current.origin;
              onRegionDivider(scene.rows[current.rowIndex]!.uid, current.regionIndex, first * scaleX, current.pair * scaleX);
            }
          }}
          onPointerUp={() => {
            drag.current = null;
          }}
        />
      ))}
    </>
  );
}
