// A render group (consecutive edit and layer cards) becomes one edit job; a join
// group (intro and outro cards) becomes one merge. Saved entries are looked up by
// the reference a card holds; a reference that finds nothing contributes nothing.
import { DEFAULT_POSITION } from "../captionFrames/model";
import { captionJobStyle, resolveCaptionStyle } from "../captions/style";
import type { CaptionModelPrefs } from "../captions/prefs";
import { BORDER_KEYS, RADIUS_KEYS, SHADOW_KEYS } from "../editor/assets";
import type { LibraryItem } from "../library/model";
import { automationCaptionPlan } from "../whisper/planBuilders";
import type { AutomationCard } from "./model";
import { cardData, FALLBACK_LAYER, outputCanvas, savedLayerTransforms, sceneFromPreset, type CardScene, type LayerAsset, type ScenePresetLike } from "./registry";
import {
  assetPickKey,
  captionDesignKey,
  chatBoxKey,
  isObject,
  layerBoxKey,
  overlayPickKey,
  SCENE_ROWS,
  sceneRowsKey,
  type EngineRender,
  type EngineStores,
  type SavedEntry,
} from "./runModel";
import { resolveVars } from "./vars";

type Obj = Record<string, unknown>;
const copy = <T>(value: T): T => structuredClone(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The reasons a render group cannot start, shown by the engine in Portuguese. */
export class RenderGroupError extends Error {
  constructor(readonly tag: "noSource" | "noDuration") {
    super(tag);
    this.name = "RenderGroupError";
  }
}

/** A saved entry by reference: id, then exact name, then name ignoring case. */
export function findSaved<T extends { id?: unknown; name?: unknown }>(entries: readonly T[], reference: unknown, byId = true): T | null {
  const wanted = typeof reference === "string" ? reference.trim() : "";
  if (wanted === "") return null;
  const lower = wanted.toLowerCase();
  return (
    (byId ? entries.find((e) => e.id === wanted) : undefined) ??
    entries.find((e) => e.name === wanted) ??
    entries.find((e) => typeof e.name === "string" && e.name.toLowerCase() === lower) ??
    null
  );
}

const lastOf = (cards: readonly AutomationCard[], kind: string) => cards.filter((card) => card.kind === kind).at(-1) ?? null;

/** Zoom keys rescaled from the scene's length to the cut's: t → min(d, t × d / zoomDur). */
export function rescaleZoomTrack(track: unknown, zoomDur: number, d: number): unknown {
  if (!isObject(track) || !Array.isArray(track.keys) || track.keys.length === 0) return undefined;
  const ratio = d / zoomDur;
  if (Math.abs(ratio - 1) <= 0.000001) return track;
  return { ...track, keys: track.keys.map((key: unknown) => (isObject(key) && finite(key.time) ? { ...key, time: Math.min(d, key.time * ratio) } : key)) };
}

interface Row {
  weight: number;
  regions: Obj[];
}

async function sceneOf(card: AutomationCard | null, stores: EngineStores): Promise<CardScene | null> {
  if (!card) return null;
  const data = cardData(card);
  if (data && Array.isArray(data.rows)) return data as unknown as CardScene;
  const preset = findSaved(await stores.scenes(), card.config.preset);
  return preset ? sceneFromPreset(preset as unknown as ScenePresetLike) : null;
}

function rowsOf(scene: CardScene | null, sceneCard: AutomationCard | null, overrides: Obj, d: number): Row[] {
  const reviewed = (sceneCard ? overrides[sceneRowsKey(sceneCard.id)] : undefined) ?? overrides[SCENE_ROWS];
  if (Array.isArray(reviewed) && reviewed.length > 0) return copy(reviewed) as Row[];
  if (scene && Array.isArray(scene.rows) && scene.rows.length > 0) {
    const rows = copy(scene.rows) as Row[];
    const zoomDur = scene.zoomDur;
    if (finite(zoomDur) && zoomDur > 0) {
      for (const row of rows)
        for (const region of row.regions ?? []) {
          if (region.zoom === undefined) continue;
          const scaled = rescaleZoomTrack(region.zoom, zoomDur, d);
          if (scaled === undefined) delete region.zoom;
          else region.zoom = scaled;
        }
    }
    return rows;
  }
  return [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }];
}

/** The time window of a layer box on a cut of d seconds: at least half a second. */
export function layerWindow(box: Obj, d: number): { startSeconds: number; endSeconds: number } {
  const from = finite(box.from) ? box.from : 0;
  const to = finite(box.to) ? box.to : 1;
  const clamp01 = (n: number) => Math.min(1, Math.max(0, n));
  const start = clamp01(Math.min(from, to)) * d;
  return { startSeconds: start, endSeconds: Math.max(start + 0.5, Math.min(d, clamp01(Math.max(from, to)) * d)) };
}

const positionOf = (...candidates: unknown[]) => {
  for (const c of candidates) if (isObject(c) && [c.x, c.y, c.width, c.height].every(finite)) return { x: c.x as number, y: c.y as number, width: c.width as number, height: c.height as number };
  return { ...FALLBACK_LAYER };
};

const STYLE_KEYS = ["transition", "flipX", "flipY", "rotationDeg", "opacity", "objectFit", ...SHADOW_KEYS] as const;
const IMAGE_KEYS = [...STYLE_KEYS, ...BORDER_KEYS, ...RADIUS_KEYS, "cropTop", "cropRight", "cropBottom", "cropLeft"] as const;

const pick = (source: unknown, keys: readonly string[]): Obj => {
  const out: Obj = {};
  if (isObject(source)) for (const key of keys) if (source[key] !== undefined) out[key] = copy(source[key]);
  return out;
};

const savedTransforms = (asset: SavedEntry): Obj => savedLayerTransforms(asset as LayerAsset);

/** Raster width of an own layer for an output of outW × outH: height 1920. */
export const assetCanvasWidth = (outW: number, outH: number): number => Math.max(2, Math.round((outW / outH) * 1920));

export interface RenderPlan {
  keyframes: { startSeconds: number; endSeconds: number; rows: Row[]; overlay: unknown; accentColor?: string }[];
  assets: Obj[];
  audioMasterVolume: number;
  preserveOriginal: boolean;
  outW: number;
  outH: number;
  captionRecipe: Obj | null;
  chatBox: Obj | null;
}

const VOLUMES: Record<string, number> = { levelMute: 0, levelLow: 0.5, levelMid: 1, levelHigh: 1.6 };

async function drawOwnLayer(kind: "text" | "shape", style: Obj, position: Obj, canvasWidth: number, render: EngineRender): Promise<string> {
  const base64 = await render.rasterizeLayer(kind, { ...style, ...position }, canvasWidth);
  return render.stageFile(base64);
}

async function layerOf(card: AutomationCard, d: number, item: LibraryItem, stores: EngineStores, render: EngineRender, overrides: Obj, canvasWidth: number): Promise<Obj | null> {
  const data = cardData(card) ?? {};
  const reviewBox = overrides[layerBoxKey(card.id)];
  const box: Obj = { ...data, ...(isObject(reviewBox) ? reviewBox : {}) };
  const window = layerWindow(box, d);
  const assets = await stores.assets();
  if (card.kind === "media") {
    const picked = overrides[assetPickKey(card.id)];
    const asset = findSaved(assets, typeof picked === "string" ? picked : card.config.asset);
    if (!asset) return null;
    return {
      file: asset.file,
      kind: asset.kind === "gif" ? "gif" : "image",
      ...window,
      ...positionOf(box, asset.position),
      ...savedTransforms(asset),
      ...pick(box, STYLE_KEYS),
      ...pick(box.image, IMAGE_KEYS),
    };
  }
  const ownKey = card.kind === "shape" ? "shape" : "text";
  const own = box[ownKey];
  let words = "";
  if (card.kind === "text") {
    const typed = overrides[card.id];
    words = typeof typed === "string" && typed.trim() !== "" ? typed : resolveVars(typeof card.config.content === "string" ? card.config.content : "", item);
  }
  if (isObject(own)) {
    const position = positionOf(box);
    const style = card.kind === "text" ? { ...own, text: words } : { ...own, shapeVariant: own.variant ?? own.shapeVariant };
    const staged = await drawOwnLayer(ownKey, style, position, canvasWidth, render);
    if (!staged) return null;
    return { file: "", ephemeralPath: staged, kind: ownKey, ...window, ...position, ...pick(own, STYLE_KEYS) };
  }
  const asset = findSaved(assets, card.kind === "shape" ? card.config.shapeAsset : card.config.textAsset);
  if (!asset) return null;
  const position = positionOf(box, asset.position);
  if (card.kind === "text" && isObject(asset.textStyle)) {
    const staged = await drawOwnLayer("text", { ...asset.textStyle, text: words }, position, canvasWidth, render);
    if (!staged) return null;
    return { file: "", ephemeralPath: staged, kind: "text", ...window, ...position, ...savedTransforms(asset) };
  }
  return { file: asset.file, kind: card.kind, ...window, ...position, ...savedTransforms(asset) };
}

/** The edit job of one render group on an item of d seconds. */
export async function buildRenderPlan(
  cards: readonly AutomationCard[],
  item: LibraryItem,
  d: number,
  stores: EngineStores,
  render: EngineRender,
  overrides: Obj,
): Promise<RenderPlan> {
  const sceneCard = lastOf(cards, "editPreset");
  const scene = await sceneOf(sceneCard, stores);
  const sourceW = finite(item.width) && item.width > 0 ? item.width : 1920;
  const sourceH = finite(item.height) && item.height > 0 ? item.height : 1080;
  const out = outputCanvas(scene, sourceW, sourceH);
  const preserveOriginal = !scene || scene.preserveSource === true || (out.width === sourceW && out.height === sourceH);
  const rows = rowsOf(scene, sceneCard, overrides, d);

  const gradeCard = lastOf(cards, "grade");
  const grade = gradeCard ? (cardData(gradeCard)?.grade ?? (findSaved(await stores.grades(), gradeCard.config.gradePreset)?.grade as unknown)) : undefined;
  const transitionCard = lastOf(cards, "transition");
  const transition = transitionCard
    ? (cardData(transitionCard)?.transition ?? (findSaved(await stores.transitions(), transitionCard.config.transitionPreset)?.transition as unknown))
    : undefined;
  for (const row of rows)
    for (const region of row.regions ?? []) {
      if (grade !== undefined) region.grade = copy(grade);
      if (transition !== undefined) region.transition = copy(transition);
    }

  let overlay: unknown = scene?.overlay ?? null;
  const overlayCard = lastOf(cards, "overlay");
  if (overlayCard) {
    const picked = overrides[overlayPickKey(overlayCard.id)];
    const found = findSaved(await stores.overlays(), typeof picked === "string" ? picked : overlayCard.config.overlayAsset);
    if (found) overlay = { file: found.file, kind: found.kind };
    else if (typeof picked === "string" && picked.trim() === "") overlay = null;
  }

  const canvasWidth = assetCanvasWidth(out.width, out.height);
  const assets: Obj[] = [];
  for (const card of cards) {
    if (card.kind !== "media" && card.kind !== "shape" && card.kind !== "text") continue;
    const layer = await layerOf(card, d, item, stores, render, overrides, canvasWidth);
    if (layer) assets.push(layer);
  }

  const volumeCard = lastOf(cards, "volume");
  const audioMasterVolume = volumeCard ? (VOLUMES[String(volumeCard.config.level)] ?? 1) : 1;

  let captionRecipe: Obj | null = null;
  const captionCard = lastOf(cards, "caption");
  if (captionCard) {
    const reviewed = overrides[captionDesignKey(captionCard.id)];
    const design = isObject(reviewed) ? reviewed : (cardData(captionCard)?.design ?? findSaved(await stores.captionPresets(), captionCard.config.style, false)?.style ?? null);
    const style = resolveCaptionStyle(design ?? {}, out.width, out.height);
    const position = isObject(design) && isObject(design.position) && finite(design.position.x) && finite(design.position.y) ? design.position : DEFAULT_POSITION;
    const prefs = await stores.captionModel().catch(() => ({}) as Awaited<ReturnType<EngineStores["captionModel"]>>);
    captionRecipe = {
      recipe: {
        segments: [],
        style: captionJobStyle(style),
        keyframes: [{ time: 0, x: position.x, y: position.y }],
        wordsPerChunk: style.wordsPerChunk,
        maxLines: style.maxLines,
        highlight: style.highlight,
      },
      width: out.width,
      height: out.height,
      transcribePlan: automationCaptionPlan(prefs as CaptionModelPrefs, { sourceRel: item.fileName ?? "", durationSeconds: d }),
    };
  }

  let chatBox: Obj | null = null;
  const chatCard = lastOf(cards, "chatOverlay");
  if (chatCard && (item.chatChannels?.length ?? 0) > 0) {
    const reviewed = overrides[chatBoxKey(chatCard.id)];
    const own = isObject(reviewed) ? reviewed : cardData(chatCard)?.box;
    if (isObject(own)) chatBox = { ...copy(own), startSeconds: 0, endSeconds: d + 2 };
    else {
      const name = typeof chatCard.config.chatPreset === "string" ? chatCard.config.chatPreset : "";
      const preset = name ? (await stores.chatPresets())[name] : undefined;
      if (preset) chatBox = { uid: crypto.randomUUID(), name: "chat", ...copy(preset), startSeconds: 0, endSeconds: d + 2 };
    }
  }

  return {
    keyframes: [{ startSeconds: 0, endSeconds: d, rows, overlay, ...(typeof scene?.accentColor === "string" ? { accentColor: scene.accentColor } : {}) }],
    assets,
    audioMasterVolume,
    preserveOriginal,
    outW: out.width,
    outH: out.height,
    captionRecipe,
    chatBox,
  };
}

/** Composes and queues the edit of one render group; answers the new edit item's id. */
export async function startRenderGroup(cards: readonly AutomationCard[], item: LibraryItem, stores: EngineStores, render: EngineRender, overrides: Obj): Promise<string> {
  if (!item.fileName) throw new RenderGroupError("noSource");
  const d = item.durationSeconds;
  if (!finite(d) || d <= 0) throw new RenderGroupError("noDuration");
  const plan = await buildRenderPlan(cards, item, d, stores, render, overrides);
  const id = await render.startEditor({
    title: item.title,
    sourceRel: item.fileName,
    keyframes: plan.keyframes,
    assets: plan.assets,
    audios: [],
    audioRanges: [],
    audioMasterVolume: plan.audioMasterVolume,
    preserveOriginal: plan.preserveOriginal,
    captionRecipe: plan.captionRecipe,
    chatPending: plan.chatBox !== null,
    chatChannels: item.chatChannels ?? [],
  });
  if (plan.chatBox) {
    // The edit waits for its chat frames: a failed drawing still attaches an empty list.
    render.handOverChat(id, item.id, plan.chatBox, plan.outW, plan.outH).catch((error: unknown) => console.error("[automation] chat raster failed:", error));
  }
  return id;
}

const findVideo = (items: readonly LibraryItem[], reference: unknown): LibraryItem | null => {
  const wanted = typeof reference === "string" ? reference.trim() : "";
  if (wanted === "") return null;
  const complete = items.filter((entry) => entry.status === "complete");
  return complete.find((entry) => entry.id === wanted) ?? complete.find((entry) => entry.title === wanted) ?? null;
};

/** The merge segments of a join group: intro, the item, outro; null when nothing would be joined. */
export function buildJoinSegments(cards: readonly AutomationCard[], item: LibraryItem, items: readonly LibraryItem[]): { sourceRel: string; start: null; end: null }[] | null {
  if (!item.fileName) return null;
  const intro = findVideo(items, lastOf(cards, "addIntro")?.config.video);
  const outro = findVideo(items, lastOf(cards, "addOutro")?.config.video);
  const segments = [intro, item, outro]
    .filter((entry): entry is LibraryItem => entry !== null && !!entry.fileName)
    .map((entry) => ({ sourceRel: entry.fileName!, start: null, end: null }));
  return segments.length >= 2 ? segments : null;
}

/** Queues the merge of a join group; null when there is nothing to join. */
export async function startJoinGroup(cards: readonly AutomationCard[], item: LibraryItem, items: readonly LibraryItem[], render: EngineRender): Promise<string | null> {
  const segments = buildJoinSegments(cards, item, items);
  if (!segments) return null;
  const target = finite(item.width) && finite(item.height) ? [item.width, item.height] : null;
  return render.startMerge(item.title, segments, target);
}
