// The media layers over the output preview at the playhead: each drawn as
// its picture (shapes and texts through the same rasteriser the render gets)
// with its opacity, flips, rotation, crop, corners, border, shadow and
// transition; the selected ones move, resize and turn with handles.
import { useEffect, useRef, useState } from "react";
import Moveable from "react-moveable";
import { layerBorderColours, layerBorderWidths, layerCorners, MIN_PREVIEW_SIDE, type EditorAssetDraft } from "../../domains/editor/assets";
import { ASSET_CANVAS_HEIGHT, clampLayerBox, rotationDegrees, type Box } from "../../domains/editor/layers";
import { rasterizeShape, rasterizeText } from "../../domains/editor/layerRaster";
import { transitionState } from "../../domains/editor/transition";
import { cornersRectPath, withAlpha } from "../../domains/raster/canvas";
import { decodeGifUrl } from "../../domains/editor/gifDecoder";
import { gifFrameAt, type DecodedGif } from "../../domains/editor/gifFrames";
import { urlBytes } from "../../domains/editor/layerStaging";
import { useElementSize } from "./FitBox";
import { inPixels, snapGuides, useShiftHeld } from "./snapGuides";

export interface LayerBoxesProps {
  layers: readonly EditorAssetDraft[];
  selected: ReadonlySet<string>;
  time: number;
  canvasWidth: number;
  /** Handles only while the media tab is open. */
  editable: boolean;
  onSelect(uid: string, toggle: boolean): void;
  onDragStart(): void;
  onLive(uid: string, partial: Partial<EditorAssetDraft>): void;
}

/** What a drawn layer's picture depends on. */
const drawnKey = (layer: EditorAssetDraft, canvasWidth: number): string => {
  const { uid: _u, name: _n, startSeconds: _s, endSeconds: _e, x: _x, y: _y, transition: _t, opacity: _o, rotationDeg: _r, flipX: _fx, flipY: _fy, ...rest } = layer;
  return JSON.stringify([rest, canvasWidth]);
};

/** Data URLs of the drawn layers, redrawn a moment after their look or size changes. */
export function useDrawnLayers(layers: readonly EditorAssetDraft[], canvasWidth: number): ReadonlyMap<string, string> {
  const [pictures, setPictures] = useState<ReadonlyMap<string, string>>(() => new Map());
  const keys = useRef(new Map<string, string>());
  useEffect(() => {
    const timer = setTimeout(() => {
      for (const layer of layers) {
        if (layer.kind !== "shape" && layer.kind !== "text") continue;
        const key = drawnKey(layer, canvasWidth);
        if (keys.current.get(layer.uid) === key) continue;
        keys.current.set(layer.uid, key);
        const draw = layer.kind === "shape" ? rasterizeShape(layer, canvasWidth) : rasterizeText(layer, canvasWidth);
        draw.then(
          (png) => {
            if (keys.current.get(layer.uid) !== key) return;
            setPictures((current) => new Map(current).set(layer.uid, `data:image/png;base64,${png.base64}`));
          },
          (error: unknown) => console.error("[editor] drawing a layer failed", error),
        );
      }
    }, 80);
    return () => clearTimeout(timer);
  }, [layers, canvasWidth]);
  return pictures;
}

export const layerVisibleAt = (layer: EditorAssetDraft, t: number): boolean => t >= layer.startSeconds && t < layer.endSeconds;

export function LayerBoxes(props: LayerBoxesProps) {
  const { layers, time, canvasWidth, selected, editable } = props;
  const frame = useRef<HTMLDivElement>(null);
  const size = useElementSize(frame);
  const drawn = useDrawnLayers(layers, canvasWidth);
  const targets = useRef(new Map<string, HTMLDivElement>());
  const shift = useShiftHeld();
  const visible = layers.filter((layer) => layerVisibleAt(layer, time));
  const scale = size.height > 0 ? size.height / ASSET_CANVAS_HEIGHT : 0;
  const chosen = editable ? visible.filter((layer) => selected.has(layer.uid)) : [];
  const others = visible.filter((layer) => !selected.has(layer.uid));
  const toBox = (left: number, top: number, width: number, height: number): Box =>
    clampLayerBox({
      x: left / size.width,
      y: top / size.height,
      width: Math.max(MIN_PREVIEW_SIDE, width / size.width),
      height: Math.max(MIN_PREVIEW_SIDE, height / size.height),
    });
  const [, force] = useState(0);
  useEffect(() => force((n) => n + 1), [chosen.length]);
  const elements = chosen.map((layer) => targets.current.get(layer.uid)).filter((el): el is HTMLDivElement => !!el);
  return (
    <>
      <div ref={frame} className="editor-layers" data-testid="editor-layers" style={{ position: "absolute", inset: 0, pointerEvents: "none" }}>
        {size.width > 0 &&
          visible.map((layer) => {
            const state = transitionState(layer.transition, time - layer.startSeconds, layer.endSeconds - layer.startSeconds);
            const w = layer.width * size.width;
            const h = layer.height * size.height;
            const side = Math.min(w, h);
            const corners = layerCorners(layer);
            const radius = (f: number) => `${Math.min(side / 2, f * side).toFixed(1)}px`;
            const widths = layerBorderWidths(layer);
            const colours = layerBorderColours(layer);
            const picture = layer.kind === "shape" || layer.kind === "text" ? drawn.get(layer.uid) : layer.previewUrl;
            const isPicture = layer.kind === "image" || layer.kind === "gif";
            const shadow =
              layer.shadowColor !== undefined
                ? `drop-shadow(${((layer.shadowOffsetX ?? 0) * scale).toFixed(1)}px ${((layer.shadowOffsetY ?? 0) * scale).toFixed(1)}px ${((layer.shadowBlur ?? 0) * scale).toFixed(1)}px ${withAlpha(layer.shadowColor, layer.shadowOpacity ?? 1)})`
                : undefined;
            return (
              <div
                key={layer.uid}
                ref={(element) => {
                  if (element) targets.current.set(layer.uid, element);
                  else targets.current.delete(layer.uid);
                }}
                className={["editor-layer", selected.has(layer.uid) && editable ? "editor-box-selected" : ""].filter(Boolean).join(" ")}
                data-testid="editor-layer"
                data-uid={layer.uid}
                style={{
                  position: "absolute",
                  pointerEvents: editable ? "auto" : "none",
                  left: layer.x * size.width,
                  top: layer.y * size.height,
                  width: w,
                  height: h,
                  opacity: layer.opacity * state.alpha,
                  transform: `translate(${(state.dx * size.width).toFixed(1)}px, ${(state.dy * size.height).toFixed(1)}px) rotate(${layer.rotationDeg}deg) scale(${state.zoom})`,
                  filter: shadow,
                }}
                onPointerDown={(event) => {
                  if (!editable) return;
                  event.stopPropagation();
                  const toggle = event.shiftKey || event.ctrlKey || event.metaKey;
                  // Pressing a selected layer starts its drag: it stays selected.
                  if (toggle || !selected.has(layer.uid)) props.onSelect(layer.uid, toggle);
                }}
              >
                <div
                  style={{
                    position: "absolute",
                    inset: 0,
                    overflow: "hidden",
                    borderRadius: isPicture ? `${radius(corners.tl)} ${radius(corners.tr)} ${radius(corners.br)} ${radius(corners.bl)}` : undefined,
                    transform: `scale(${layer.flipX ? -1 : 1}, ${layer.flipY ? -1 : 1})`,
                  }}
                >
                  {layer.kind === "gif" && layer.previewUrl ? (
                    <GifFrames
                      url={layer.previewUrl}
                      t={time - layer.startSeconds}
                      style={{ width: "100%", height: "100%", objectFit: layer.objectFit, clipPath: `inset(${layer.cropTop * 100}% ${layer.cropRight * 100}% ${layer.cropBottom * 100}% ${layer.cropLeft * 100}%)`, display: "block" }}
                    />
                  ) : picture && (
                    <img
                      src={picture}
                      alt=""
                      draggable={false}
                      style={{
                        width: "100%",
                        height: "100%",
                        objectFit: isPicture ? layer.objectFit : "fill",
                        clipPath: isPicture ? `inset(${layer.cropTop * 100}% ${layer.cropRight * 100}% ${layer.cropBottom * 100}% ${layer.cropLeft * 100}%)` : undefined,
                        display: "block",
                      }}
                    />
                  )}
                  {isPicture && Math.max(widths.top, widths.right, widths.bottom, widths.left) > 0 && (
                    <div
                      style={{
                        position: "absolute",
                        inset: 0,
                        borderRadius: "inherit",
                        borderStyle: "solid",
                        borderWidth: `${widths.top * scale}px ${widths.right * scale}px ${widths.bottom * scale}px ${widths.left * scale}px`,
                        borderColor: `${colours.top} ${colours.right} ${colours.bottom} ${colours.left}`,
                      }}
                    />
                  )}
                </div>
              </div>
            );
          })}
      </div>
      {elements.length > 0 && (
        <Moveable
          target={elements.length === 1 ? elements[0]! : elements}
          draggable
          resizable
          rotatable={elements.length === 1 && !(chosen[0]!.kind === "shape" && chosen[0]!.blurFill)}
          keepRatio={shift}
          origin={false}
          {...snapGuides(shift, size.width, size.height, inPixels(others, size.width, size.height))}
          onDragStart={props.onDragStart}
          onResizeStart={props.onDragStart}
          onRotateStart={props.onDragStart}
          onDragGroupStart={props.onDragStart}
          onResizeGroupStart={props.onDragStart}
          onDrag={(event) => {
            const layer = chosen[0]!;
            props.onLive(layer.uid, toBox(event.left, event.top, layer.width * size.width, layer.height * size.height));
          }}
          onResize={(event) => props.onLive(chosen[0]!.uid, toBox(event.drag.left, event.drag.top, event.width, event.height))}
          onRotate={(event) => props.onLive(chosen[0]!.uid, { rotationDeg: rotationDegrees(event.rotation, shift) })}
          onDragGroup={(event) =>
            event.events.forEach((each, i) => {
              const layer = chosen[i];
              if (layer) props.onLive(layer.uid, toBox(each.left, each.top, layer.width * size.width, layer.height * size.height));
            })
          }
          onResizeGroup={(event) =>
            event.events.forEach((each, i) => {
              const layer = chosen[i];
              if (layer) props.onLive(layer.uid, toBox(each.drag.left, each.drag.top, each.width, each.height));
            })
          }
        />
      )}
    </>
  );
}

/**
 * A GIF layer at its own time: the frame `t` seconds in, so it follows the playhead and stands still
 * while paused. Until the worker has decoded it (or when it cannot) the picture is shown as it is.
 */
function GifFrames({ url, t, style }: { url: string; t: number; style: React.CSSProperties }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [gif, setGif] = useState<DecodedGif | null>(null);
  const shown = useRef(-1);
  useEffect(() => {
    let alive = true;
    setGif(null);
    decodeGifUrl(url, urlBytes).then(
      (decoded) => alive && decoded.frames.length > 0 && setGif(decoded),
      (error: unknown) => console.error("[editor] GIF layer could not be decoded", error),
    );
    return () => {
      alive = false;
    };
  }, [url]);
  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!gif || !element || !ctx) return;
    const index = gifFrameAt(gif.delays, Math.max(0, t));
    if (index === shown.current && element.width === gif.width) return;
    shown.current = index;
    element.width = gif.width;
    element.height = gif.height;
    ctx.putImageData(new ImageData(gif.frames[index]!, gif.width, gif.height), 0, 0);
  }, [gif, t]);
  if (!gif) return <img src={url} alt="" draggable={false} style={style} />;
  return <canvas ref={canvas} style={style} data-testid="gif-frames" />;
}

/** Where a picture of w × h goes in a box of bw × bh for an object fit; crops are fractions cut first. */
function fitRect(fit: EditorAssetDraft["objectFit"], w: number, h: number, bw: number, bh: number): { x: number; y: number; w: number; h: number } {
  if (fit === "fill" || !(w > 0) || !(h > 0)) return { x: 0, y: 0, w: bw, h: bh };
  const scale = fit === "cover" ? Math.max(bw / w, bh / h) : Math.min(bw / w, bh / h);
  return { x: (bw - w * scale) / 2, y: (bh - h * scale) / 2, w: w * scale, h: h * scale };
}

/**
 * The layers shown at `time` drawn onto a screenshot of the output frame, from the pictures the
 * preview already shows (`container` holds its layer boxes): opacity, shadow, rotation about the
 * centre, flips, crop, rounded corners for pictures and the object fit.
 */
export function drawShownLayers(ctx: CanvasRenderingContext2D, container: ParentNode, layers: readonly EditorAssetDraft[], time: number, width: number, height: number): void {
  const scale = height / ASSET_CANVAS_HEIGHT;
  for (const layer of layers) {
    if (!layerVisibleAt(layer, time)) continue;
    const source = container.querySelector<HTMLImageElement | HTMLCanvasElement>(`[data-testid=editor-layer][data-uid="${layer.uid}"] :is(img, canvas)`);
    const sw = source instanceof HTMLImageElement ? source.naturalWidth : (source?.width ?? 0);
    const sh = source instanceof HTMLImageElement ? source.naturalHeight : (source?.height ?? 0);
    if (!source || !(sw > 0) || !(sh > 0)) continue;
    const bw = layer.width * width;
    const bh = layer.height * height;
    const picture = layer.kind === "image" || layer.kind === "gif";
    const crop = picture ? { x: layer.cropLeft * sw, y: layer.cropTop * sh, w: sw * (1 - layer.cropLeft - layer.cropRight), h: sh * (1 - layer.cropTop - layer.cropBottom) } : { x: 0, y: 0, w: sw, h: sh };
    if (!(crop.w > 0) || !(crop.h > 0)) continue;
    const place = picture ? fitRect(layer.objectFit, crop.w, crop.h, bw, bh) : { x: 0, y: 0, w: bw, h: bh };
    ctx.save();
    ctx.globalAlpha = Math.min(Math.max(layer.opacity, 0), 1);
    ctx.translate(layer.x * width + bw / 2, layer.y * height + bh / 2);
    ctx.rotate((layer.rotationDeg * Math.PI) / 180);
    ctx.scale(layer.flipX ? -1 : 1, layer.flipY ? -1 : 1);
    ctx.translate(-bw / 2, -bh / 2);
    if (layer.shadowColor !== undefined) {
      ctx.shadowColor = withAlpha(layer.shadowColor, layer.shadowOpacity ?? 1);
      ctx.shadowBlur = (layer.shadowBlur ?? 0) * scale;
      ctx.shadowOffsetX = (layer.shadowOffsetX ?? 0) * scale;
      ctx.shadowOffsetY = (layer.shadowOffsetY ?? 0) * scale;
    }
    if (picture) {
      const side = Math.min(bw, bh);
      const corners = layerCorners(layer);
      const r = (f: number) => Math.min(side / 2, Math.max(0, f) * side);
      ctx.beginPath();
      cornersRectPath(ctx, 0, 0, bw, bh, { tl: r(corners.tl), tr: r(corners.tr), br: r(corners.br), bl: r(corners.bl) });
      ctx.clip();
    }
    ctx.drawImage(source, crop.x, crop.y, crop.w, crop.h, place.x, place.y, place.w, place.h);
    ctx.restore();
  }
}
