// Badge and emote pictures of a chat box. They reach the page only as data URIs
// from the loader (by default the core's `fetch_image_data_uri`), so the page
// never asks a chat or emote server itself and the canvas stays exportable.
import { invoke } from "../../core/bridge";
import { inLanes } from "../raster/canvas";

export type ImageLoader = (url: string) => Promise<string>;

export const fetchImageDataUri: ImageLoader = (url) => invoke<string>("fetch_image_data_uri", { url });

export interface ImageFrame {
  picture: CanvasImageSource;
  /** Milliseconds from the cycle's start. */
  start: number;
  duration: number;
}

export interface ChatImage {
  width: number;
  height: number;
  frames: ImageFrame[];
  /** Length of one animation cycle in milliseconds (0 for a still). */
  cycle: number;
}

export const isAnimated = (image: ChatImage | undefined): boolean => !!image && image.frames.length >= 2;

/** The frame to show at an animation time. */
export function frameAt(image: ChatImage, ms: number): CanvasImageSource {
  if (image.frames.length < 2 || image.cycle <= 0) return image.frames[0]!.picture;
  const t = ((ms % image.cycle) + image.cycle) % image.cycle;
  let shown = image.frames[0]!;
  for (const frame of image.frames) if (frame.start <= t) shown = frame;
  return shown.picture;
}

const ANIMATED_TYPES = ["image/gif", "image/webp", "image/png", "image/apng", "image/avif"];
const MAX_DECODED = 60;
const MIN_FRAME_MS = 20;

function parseDataUri(uri: string): { type: string; bytes: Uint8Array } | null {
  const match = /^data:([^;,]*)((?:;[^;,]*)*?),(.*)$/s.exec(uri.trim());
  if (!match) return null;
  const type = (match[1] || "text/plain").toLowerCase();
  const base64 = /;base64$/i.test(match[2] ?? "");
  try {
    const text = base64 ? atob(match[3]!.replace(/\s+/g, "")) : decodeURIComponent(match[3]!);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    return { type, bytes };
  } catch {
    return null;
  }
}

// The parts of WebCodecs' ImageDecoder used here; absent from some web views.
interface DecodedFrame {
  image: CanvasImageSource & { duration: number | null; displayWidth: number; displayHeight: number; close(): void };
}
interface FrameDecoder {
  tracks: { ready: Promise<void>; selectedTrack: { frameCount: number } | null };
  decode(options: { frameIndex: number }): Promise<DecodedFrame>;
  close(): void;
}
interface FrameDecoderClass {
  new (init: { data: Uint8Array; type: string }): FrameDecoder;
  isTypeSupported(type: string): Promise<boolean>;
}

/** The web view's frame-by-frame decoder for the type, when it has one (asked, never assumed). */
async function frameDecoderFor(type: string): Promise<FrameDecoderClass | null> {
  const decoder = (globalThis as { ImageDecoder?: FrameDecoderClass }).ImageDecoder;
  if (!decoder || !ANIMATED_TYPES.includes(type)) return null;
  try {
    return (await decoder.isTypeSupported(type)) ? decoder : null;
  } catch {
    return null;
  }
}

async function decodeFrames(Decoder: FrameDecoderClass, type: string, bytes: Uint8Array): Promise<ChatImage | null> {
  const decoder = new Decoder({ data: bytes, type });
  try {
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack?.frameCount ?? 0;
    if (count < 2) return null;
    const frames: ImageFrame[] = [];
    let start = 0;
    let width = 0;
    let height = 0;
    for (let i = 0; i < Math.min(count, MAX_DECODED); i++) {
      const { image } = await decoder.decode({ frameIndex: i });
      try {
        width ||= image.displayWidth;
        height ||= image.displayHeight;
        const picture = await createImageBitmap(image);
        const duration = Math.max(MIN_FRAME_MS, (image.duration ?? 0) / 1000);
        frames.push({ picture, start, duration });
        start += duration;
      } finally {
        image.close();
      }
    }
    if (frames.length < 2) return null;
    return { width, height, frames, cycle: Math.max(MIN_FRAME_MS, start) };
  } finally {
    decoder.close();
  }
}

function stillImage(uri: string): Promise<ChatImage> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      if (!image.naturalWidth || !image.naturalHeight) reject(new Error("imagem vazia"));
      else resolve({ width: image.naturalWidth, height: image.naturalHeight, frames: [{ picture: image, start: 0, duration: 0 }], cycle: 0 });
    };
    image.onerror = () => reject(new Error("imagem ilegível"));
    image.src = uri;
  });
}

/** A data URI as a drawable picture: animated when the web view decodes its frames, else still. */
export async function decodeChatImage(uri: string): Promise<ChatImage> {
  const parsed = parseDataUri(uri);
  if (!parsed || !parsed.type.startsWith("image/")) throw new Error("não é uma imagem em data URI");
  const Decoder = await frameDecoderFor(parsed.type);
  if (Decoder) {
    try {
      const animated = await decodeFrames(Decoder, parsed.type, parsed.bytes);
      if (animated) return animated;
    } catch {
      // A picture the frame decoder refuses may still load whole.
    }
  }
  return stillImage(uri);
}

// Each url is fetched once per page and loader.
const fetched = new WeakMap<ImageLoader, Map<string, Promise<ChatImage | null>>>();

const LOADS_AT_ONCE = 8;

/** The pictures of the urls that load; a failing one is left out. */
export async function loadChatImages(urls: Iterable<string>, loader: ImageLoader): Promise<Map<string, ChatImage>> {
  let cache = fetched.get(loader);
  if (!cache) fetched.set(loader, (cache = new Map()));
  const wanted = [...new Set(urls)].filter((url) => typeof url === "string" && url !== "");
  const images = new Map<string, ChatImage>();
  await inLanes(wanted, LOADS_AT_ONCE, async (url) => {
    let pending = cache.get(url);
    if (!pending) {
      pending = Promise.resolve()
        .then(() => loader(url))
        .then((uri) => {
          if (typeof uri !== "string" || !uri.startsWith("data:")) throw new Error("resposta sem data URI");
          return decodeChatImage(uri);
        })
        .catch(() => null);
      cache.set(url, pending);
    }
    const image = await pending;
    if (image) images.set(url, image);
  });
  return images;
}
