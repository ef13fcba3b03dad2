// Draws the output frame of a scene on a canvas: rows and regions of the
// source (or of their own videos), detached boxes with shadow, corners and
// borders, the scene's overlay, and the transition into the next scene.
import { MAX_BLUR_SIGMA, sceneLayout, transitionWindow, type EditorRegionDraft, type EditorSceneDraft, type RegionSlot } from "../../domains/editor/scenes";
import { borderColours, borderWidths, cornerFractions } from "../../domains/editor/staging";
import { cornerPixels } from "../../domains/editor/raster";
import { gradeCssFilter } from "../../domains/editor/grade";
import { transitionState } from "../../domains/editor/transition";
import { regionCentre, zoomSourceRect, zoomStateAt } from "../../domains/editor/zoom";

export type Drawable = HTMLVideoElement | HTMLImageElement;

export interface DrawSources {
  main: HTMLVideoElement | null;
  /** Region videos by their URL. */
  regionVideo(url: string): HTMLVideoElement | null;
  /** Overlay pictures or videos by file name. */
  overlay(file: string): Drawable | null;
}

const hex = (colour: number) => `#${(colour & 0xffffff).toString(16).padStart(6, "0")}`;

function sizeOf(source: Drawable): { w: number; h: number } {
  if (source instanceof HTMLVideoElement) return { w: source.videoWidth, h: source.videoHeight };
  return { w: source.naturalWidth, h: source.naturalHeight };
}

function ready(source: Drawable | null): source is Drawable {
  if (!source) return false;
  if (source instanceof HTMLVideoElement) return source.readyState >= 2 && source.videoWidth > 0;
  return source.complete && source.naturalWidth > 0;
}

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: { tl: number; tr: number; br: number; bl: number }) {
  ctx.beginPath();
  ctx.moveTo(x + r.tl, y);
  ctx.arcTo(x + w, y, x + w, y + h, r.tr);
  ctx.arcTo(x + w, y + h, x, y + h, r.br);
  ctx.arcTo(x, y + h, x, y, r.bl);
  ctx.arcTo(x, y, x + w, y, r.tl);
  ctx.closePath();
}

/** Places a picture of size (sw, sh) into a slot by object fit: the destination rectangle. */
export function fitRect(fit: string | undefined, sw: number, sh: number, slot: { x: number; y: number; width: number; height: number }) {
  if (fit === "fill" || !(sw > 0) || !(sh > 0)) return { x: slot.x, y: slot.y, width: slot.width, height: slot.height };
  const scale = fit === "contain" ? Math.min(slot.width / sw, slot.height / sh) : Math.max(slot.width / sw, slot.height / sh);
  const width = sw * scale;
  const height = sh * scale;
  return { x: slot.x + (slot.width - width) / 2, y: slot.y + (slot.height - height) / 2, width, height };
}

function drawPicture(ctx: CanvasRenderingContext2D, region: EditorRegionDraft, slot: RegionSlot, sources: DrawSources, sceneTime: number, scale: number) {
  const own = region.videoUrl ? sources.regionVideo(region.videoUrl) : null;
  const source: Drawable | null = region.videoUrl ? own : sources.main;
  if (!ready(source)) return;
  const { w, h } = sizeOf(source);
  // Region videos show their whole frame; the main video its rectangle under the zoom camera.
  const seen = region.zoom?.keys.length ? zoomSourceRect(region, zoomStateAt(region.zoom, sceneTime, regionCentre(region))) : region;
  const { x: rx, y: ry, width: rw, height: rh } = seen;
  const sx = rx * w;
  const sy = ry * h;
  const sw = Math.max(1, rw * w);
  const sh = Math.max(1, rh * h);
  ctx.save();
  ctx.beginPath();
  ctx.rect(slot.x, slot.y, slot.width, slot.height);
  ctx.clip();
  if (region.objectFit === "contain" && (region.cropBlur ?? 0) > 0) {
    const cover = fitRect("cover", sw, sh, slot);
    ctx.filter = `blur(${(region.cropBlur ?? 0) * MAX_BLUR_SIGMA * scale}px)`;
    ctx.drawImage(source, sx, sy, sw, sh, cover.x, cover.y, cover.width, cover.height);
    ctx.filter = "none";
  }
  const dest = fitRect(region.objectFit ?? "cover", sw, sh, slot);
  const filters = [(region.blur ?? 0) > 0 ? `blur(${(region.blur ?? 0) * MAX_BLUR_SIGMA * scale}px)` : "", region.grade ? gradeCssFilter(region.grade) : "none"];
  const filter = filters.filter((term) => term && term !== "none").join(" ");
  if (filter) ctx.filter = filter;
  const cx = dest.x + dest.width / 2;
  const cy = dest.y + dest.height / 2;
  ctx.translate(cx, cy);
  ctx.scale(region.flipX ? -1 : 1, region.flipY ? -1 : 1);
  ctx.drawImage(source, sx, sy, sw, sh, -dest.width / 2, -dest.height / 2, dest.width, dest.height);
  ctx.restore();
}

function drawAttachedBorder(ctx: CanvasRenderingContext2D, region: EditorRegionDraft, slot: RegionSlot, scale: number) {
  const widths = borderWidths(region);
  const colours = borderColours(region);
  const bands: [number, string, number, number, number, number][] = [
    [widths.top, hex(colours.top), slot.x, slot.y, slot.width, widths.top * scale],
    [widths.bottom, hex(colours.bottom), slot.x, slot.y + slot.height - widths.bottom * scale, slot.width, widths.bottom * scale],
    [widths.left, hex(colours.left), slot.x, slot.y, widths.left * scale, slot.height],
    [widths.right, hex(colours.right), slot.x + slot.width - widths.right * scale, slot.y, widths.right * scale, slot.height],
  ];
  for (const [width, colour, x, y, w, h] of bands) {
    if (!(width > 0)) continue;
    ctx.fillStyle = colour;
    ctx.fillRect(x, y, w, h);
  }
}

function drawDetached(ctx: CanvasRenderingContext2D, region: EditorRegionDraft, slot: RegionSlot, sources: DrawSources, sceneTime: number, scale: number) {
  const radii = cornerPixels(cornerFractions(region), slot.width, slot.height);
  if (region.outShadowColor !== undefined && (region.outShadowOpacity ?? 0) > 0) {
    ctx.save();
    ctx.globalAlpha = Math.min(1, region.outShadowOpacity ?? 0);
    ctx.shadowColor = hex(region.outShadowColor);
    ctx.shadowBlur = (region.outShadowBlur ?? 0) * scale;
    ctx.shadowOffsetX = (region.outShadowOffsetX ?? 0) * scale;
    ctx.shadowOffsetY = (region.outShadowOffsetY ?? 0) * scale;
    ctx.fillStyle = "#000";
    roundedRect(ctx, slot.x, slot.y, slot.width, slot.height, radii);
    ctx.fill();
    ctx.restore();
  }
  ctx.save();
  roundedRect(ctx, slot.x, slot.y, slot.width, slot.height, radii);
  ctx.clip();
  drawPicture(ctx, region, slot, sources, sceneTime, scale);
  const widths = borderWidths(region);
  const colours = borderColours(region);
  const sides: [keyof typeof widths, number, number, number, number][] = [
    ["top", slot.x, slot.y, slot.width, widths.top * scale],
    ["bottom", slot.x, slot.y + slot.height - widths.bottom * scale, slot.width, widths.bottom * scale],
    ["left", slot.x, slot.y, widths.left * scale, slot.height],
    ["right", slot.x + slot.width - widths.right * scale, slot.y, widths.right * scale, slot.height],
  ];
  for (const [side, x, y, w, h] of sides) {
    if (!(widths[side] > 0)) continue;
    ctx.fillStyle = hex(colours[side]);
    ctx.fillRect(x, y, w, h);
  }
  ctx.restore();
}

/** Draws a region under its in/out transition: faded, zoomed about its slot's centre and slid by slot sizes. */
function withTransition(ctx: CanvasRenderingContext2D, region: EditorRegionDraft, slot: RegionSlot, sceneTime: number, sceneLength: number, draw: () => void) {
  if (!region.transition) return draw();
  const state = transitionState(region.transition, sceneTime, sceneLength);
  if (state.alpha <= 0) return;
  ctx.save();
  ctx.globalAlpha *= state.alpha;
  const cx = slot.x + slot.width / 2 + state.dx * slot.width;
  const cy = slot.y + slot.height / 2 + state.dy * slot.height;
  ctx.translate(cx, cy);
  ctx.scale(state.zoom, state.zoom);
  ctx.translate(-(slot.x + slot.width / 2), -(slot.y + slot.height / 2));
  draw();
  ctx.restore();
}

/** One scene at scene time `sceneTime` into a frame of width × height canvas pixels. */
export function drawScene(ctx: CanvasRenderingContext2D, scene: EditorSceneDraft, width: number, height: number, sources: DrawSources, sceneTime: number) {
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, width, height);
  // Pixel sizes of the job (borders, blur) are given on a 1920-high canvas.
  const scale = height / 1920;
  const byUid = new Map(scene.rows.flatMap((row) => row.regions.map((region) => [region.uid, region] as const)));
  const slots = sceneLayout(scene, width, height);
  const sceneLength = scene.endSeconds - scene.startSeconds;
  for (const slot of slots) {
    const region = byUid.get(slot.uid)!;
    if (slot.detached) continue;
    withTransition(ctx, region, slot, sceneTime, sceneLength, () => {
      drawPicture(ctx, region, slot, sources, sceneTime, scale);
      drawAttachedBorder(ctx, region, slot, scale);
    });
  }
  for (const slot of slots) {
    if (!slot.detached) continue;
    const region = byUid.get(slot.uid)!;
    withTransition(ctx, region, slot, sceneTime, sceneLength, () => drawDetached(ctx, region, slot, sources, sceneTime, scale));
  }
  if (scene.overlay) {
    const overlay = sources.overlay(scene.overlay.file);
    if (ready(overlay)) ctx.drawImage(overlay, 0, 0, width, height);
  }
}

/** The transition being played at time t, if any: the two scenes and the progress 0..1. */
export function transitionAt(scenes: readonly EditorSceneDraft[], t: number): { from: number; progress: number } | null {
  for (let i = 0; i + 1 < scenes.length; i += 1) {
    const a = scenes[i]!;
    const b = scenes[i + 1]!;
    if (!a.sceneTransition) continue;
    const window = transitionWindow(a.endSeconds, a.sceneTransition.duration, a.endSeconds - a.startSeconds, b.endSeconds - b.startSeconds);
    if (window && t >= window.from && t < window.to) return { from: i, progress: (t - window.from) / (window.to - window.from) };
  }
  return null;
}

/** The frame at editor time t, with the scene transition drawn across the boundary. */
export function drawFrame(
  ctx: CanvasRenderingContext2D,
  scenes: readonly EditorSceneDraft[],
  index: number,
  t: number,
  width: number,
  height: number,
  sources: DrawSources,
  scratch: () => CanvasRenderingContext2D | null,
) {
  const scene = scenes[index];
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, width, height);
  if (!scene) return;
  const running = transitionAt(scenes, t);
  if (!running) {
    drawScene(ctx, scene, width, height, sources, t - scene.startSeconds);
    return;
  }
  const a = scenes[running.from]!;
  const b = scenes[running.from + 1]!;
  const kind = a.sceneTransition!.kind;
  const p = running.progress;
  const other = scratch();
  if (!other) {
    drawScene(ctx, p < 0.5 ? a : b, width, height, sources, t - (p < 0.5 ? a : b).startSeconds);
    return;
  }
  const layer = (which: EditorSceneDraft) => {
    other.canvas.width = width;
    other.canvas.height = height;
    drawScene(other, which, width, height, sources, Math.max(0, t - which.startSeconds));
    return other.canvas;
  };
  ctx.save();
  if (kind === "fadeBlack" || kind === "fadeWhite") {
    ctx.fillStyle = kind === "fadeBlack" ? "#000" : "#fff";
    ctx.fillRect(0, 0, width, height);
    ctx.globalAlpha = Math.max(0, 1 - 2 * p);
    ctx.drawImage(layer(a), 0, 0);
    ctx.globalAlpha = Math.max(0, 2 * p - 1);
    ctx.drawImage(layer(b), 0, 0);
  } else if (kind === "slideLeft" || kind === "slideRight") {
    const sign = kind === "slideLeft" ? -1 : 1;
    ctx.drawImage(layer(a), sign * p * width, 0);
    ctx.drawImage(layer(b), -sign * (1 - p) * width, 0);
  } else if (kind === "wipeLeft" || kind === "wipeRight") {
    ctx.drawImage(layer(a), 0, 0);
    ctx.beginPath();
    if (kind === "wipeLeft") ctx.rect((1 - p) * width, 0, p * width, height);
    else ctx.rect(0, 0, p * width, height);
    ctx.clip();
    ctx.drawImage(layer(b), 0, 0);
  } else if (kind === "circleOpen") {
    ctx.drawImage(layer(a), 0, 0);
    ctx.beginPath();
    ctx.arc(width / 2, height / 2, 0.75 * p * Math.hypot(width, height), 0, Math.PI * 2);
    ctx.clip();
    ctx.drawImage(layer(b), 0, 0);
  } else if (kind === "zoomIn") {
    ctx.globalAlpha = 1 - p;
    ctx.drawImage(layer(a), 0, 0);
    ctx.globalAlpha = p;
    const grow = 0.85 + 0.15 * p;
    ctx.translate(width / 2, height / 2);
    ctx.scale(grow, grow);
    ctx.drawImage(layer(b), -width / 2, -height / 2);
  } else {
    ctx.drawImage(layer(a), 0, 0);
    ctx.globalAlpha = p;
    ctx.drawImage(layer(b), 0, 0);
  }
  ctx.restore();
}
