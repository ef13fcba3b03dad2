// The chat boxes of an edit drawn into staged PNG frames for `attach_editor_chat`.
import { invoke } from "../../core/bridge";
import { inLanes, makeSurface, resetSurface, type Ctx } from "../raster/canvas";
import { createPngEncoder } from "../raster/encoder";
import { ensureFontLoaded } from "../raster/font";
import { chatScale, cssFamily, drawBubbleMask, drawChatFrame, drawChatMask, interfaceFontFamily, messageBubbles, type Bubble, type ChatLook } from "./draw";
import { fetchImageDataUri, isAnimated, loadChatImages, type ChatImage, type ImageLoader } from "./images";
import type { ChatBoxDraft, ChatBoxInput, ChatBoxRecord } from "./model";
import { boxRecords, boxStates, collectModeration, planChatFrames, type BoxState, type ShownRecord } from "./states";

/** Writes one PNG (base64) into the editor's staging folder and answers its path. */
export type PngStager = (base64Data: string) => Promise<string>;

export const stageEditorPng: PngStager = (base64Data) => invoke<string>("stage_editor_file", { scope: "asset", ext: "png", base64Data });

export interface ChatRasterOptions {
  loadImage?: ImageLoader;
  stage?: PngStager;
  /** The caller's log prefix: "[editor]" or "[automation]". */
  logPrefix?: string;
}

const DRAWS_AT_ONCE = 5;

interface BubbleLook {
  bubbles: Bubble[];
  start: number;
  end: number;
}

/** The bubbles of each state, a run of states with the same bubbles joined; states without one left out. */
function bubbleLooks(ctx: Ctx, W: number, H: number, look: ChatLook, states: readonly BoxState[]): BubbleLook[] {
  const looks: BubbleLook[] = [];
  let lastKey = "";
  for (const state of states) {
    const bubbles = messageBubbles(ctx, W, H, look, state.visible);
    const key = bubbles.map((b) => `${b.y.toFixed(2)}:${b.height.toFixed(2)}`).join(",");
    const last = looks[looks.length - 1];
    if (bubbles.length > 0 && last && key === lastKey && Math.abs(last.end - state.start) < 1e-6) last.end = state.end;
    else if (bubbles.length > 0) looks.push({ bubbles, start: state.start, end: state.end });
    lastKey = bubbles.length > 0 ? key : "";
  }
  return looks;
}

function imageUrls(box: ChatBoxDraft, shown: Iterable<ShownRecord>): Set<string> {
  const urls = new Set<string>();
  for (const { record } of shown) {
    if (record.kind !== "msg") continue;
    if (box.showBadges) for (const badge of record.badges ?? []) if (badge?.url) urls.add(badge.url);
    for (const part of record.parts ?? []) if (part.type === "emote" && part.url) urls.add(part.url);
  }
  return urls;
}

function stateAnimated(box: ChatBoxDraft, state: BoxState, images: ReadonlyMap<string, ChatImage>): boolean {
  return state.visible.some(({ record }) => {
    if (record.kind !== "msg") return false;
    if ((record.parts ?? []).some((part) => part.type === "emote" && !!part.url && isAnimated(images.get(part.url)))) return true;
    return box.showBadges && (record.badges ?? []).some((badge) => !!badge?.url && isAnimated(images.get(badge.url)));
  });
}

async function rasterizeBox(
  box: ChatBoxDraft,
  shown: ShownRecord[],
  outW: number,
  outH: number,
  loadImage: ImageLoader,
  stage: PngStager,
): Promise<ChatBoxInput | null> {
  const states = boxStates(box, shown);
  if (states.length === 0) return null;
  const visible = new Set<ShownRecord>();
  for (const state of states) for (const record of state.visible) visible.add(record);
  const images = await loadChatImages(imageUrls(box, visible), loadImage);
  const { frames } = planChatFrames(states, (state) => stateAnimated(box, state, images));

  const W = Math.max(2, Math.round(box.width * outW));
  const H = Math.max(2, Math.round(box.height * outH));
  const s = chatScale(outH);
  const look: ChatLook = { box, s, images, interfaceFont: interfaceFontFamily() };
  const size = box.fontSize * s;
  await Promise.all([
    ensureFontLoaded(`600 ${size}px ${cssFamily(box.nickFont, look.interfaceFont)}`),
    ensureFontLoaded(`${size}px ${cssFamily(box.msgFont, look.interfaceFont)}`),
  ]);

  const surfaces = Array.from({ length: Math.min(DRAWS_AT_ONCE, frames.length) }, () => makeSurface(W, H));
  const encoder = createPngEncoder(surfaces.length);
  let paths: string[];
  let blankPath: string;
  let maskPath: string | undefined;
  let msgMasks: { path: string; start: number; end: number }[] = [];
  try {
    const blank = makeSurface(W, H);
    blankPath = await stage(await encoder.encode(blank.canvas));
    if (box.boxBlur > 0) {
      drawChatMask(blank.ctx, W, H, box, s);
      maskPath = await stage(await encoder.encode(blank.canvas));
    }
    paths = await inLanes(frames, DRAWS_AT_ONCE, async (frame, lane) => {
      const { canvas, ctx } = surfaces[lane]!;
      resetSurface(canvas, ctx, W, H);
      drawChatFrame(ctx, W, H, look, states[frame.state]!.visible, frame.animMs);
      return stage(await encoder.encode(canvas));
    });
    if (box.msgBlur > 0) {
      resetSurface(blank.canvas, blank.ctx, W, H);
      const looks = bubbleLooks(blank.ctx, W, H, look, states);
      const maskPaths = await inLanes(looks, surfaces.length, async (bubbleLook, lane) => {
        const { canvas, ctx } = surfaces[lane]!;
        resetSurface(canvas, ctx, W, H);
        drawBubbleMask(ctx, W, H, look, bubbleLook.bubbles);
        return stage(await encoder.encode(canvas));
      });
      msgMasks = looks.map((bubbleLook, i) => ({ path: maskPaths[i]!, start: bubbleLook.start, end: bubbleLook.end }));
    }
  } finally {
    encoder.close();
  }
  return {
    x: box.x,
    y: box.y,
    width: box.width,
    height: box.height,
    startSeconds: box.startSeconds,
    endSeconds: box.endSeconds,
    blur: box.boxBlur,
    blankPath,
    ...(maskPath !== undefined ? { maskPath } : {}),
    ...(box.transition ? { transition: box.transition } : {}),
    frames: frames.map((frame, i) => ({ path: paths[i]!, start: frame.start, end: frame.end })),
    ...(msgMasks.length > 0 ? { msgBlur: box.msgBlur, msgMasks } : {}),
  };
}

/**
 * Every box's frames, staged; boxes without a state are left out. A failure is
 * logged and answers no box at all, so the edit is still released.
 */
export async function rasterizeChatBoxes(
  boxes: readonly ChatBoxDraft[],
  records: readonly ChatBoxRecord[],
  outW: number,
  outH: number,
  options: ChatRasterOptions = {},
): Promise<ChatBoxInput[]> {
  if (!boxes?.length || !records?.length || !(outW > 0) || !(outH > 0)) return [];
  const loadImage = options.loadImage ?? fetchImageDataUri;
  const stage = options.stage ?? stageEditorPng;
  try {
    const moderation = collectModeration(records);
    const attached: ChatBoxInput[] = [];
    for (const box of boxes) {
      const input = await rasterizeBox(box, boxRecords(box, records, moderation), outW, outH, loadImage, stage);
      if (input) attached.push(input);
    }
    return attached;
  } catch (error) {
    console.error(`${options.logPrefix ?? "[editor]"} chat raster failed:`, error);
    return [];
  }
}
