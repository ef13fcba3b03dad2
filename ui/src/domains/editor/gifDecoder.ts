// The page's side of the GIF worker: one worker for the editor, one decode per
// picture URL; where workers are missing the GIF is decoded on the page.
import { decodeGifBytes, type DecodedGif } from "./gifFrames";

type Answer = { id: number; error?: string; width: number; height: number; delays: number[]; frames: ArrayBuffer[] };

let worker: Worker | null | undefined;
let nextId = 0;
const pending = new Map<number, { resolve(gif: DecodedGif): void; reject(error: Error): void }>();
const decoded = new Map<string, Promise<DecodedGif>>();

function gifWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = typeof Worker === "undefined" ? null : new Worker(new URL("./gifWorker.ts", import.meta.url), { type: "module" });
  } catch {
    worker = null;
  }
  worker?.addEventListener("message", (event: MessageEvent<Answer>) => {
    const answer = event.data;
    const waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (answer.error) waiting.reject(new Error(answer.error));
    else waiting.resolve({ width: answer.width, height: answer.height, delays: answer.delays, frames: answer.frames.map((buffer) => new Uint8ClampedArray(buffer)) });
  });
  return worker;
}

function decode(bytes: ArrayBuffer): Promise<DecodedGif> {
  const target = gifWorker();
  if (!target) return Promise.resolve().then(() => decodeGifBytes(bytes));
  const id = (nextId += 1);
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    target.postMessage({ id, bytes }, [bytes]);
  });
}

/** The GIF behind a URL, decoded once per URL. */
export function decodeGifUrl(url: string, read: (url: string) => Promise<ArrayBuffer>): Promise<DecodedGif> {
  let entry = decoded.get(url);
  if (!entry) {
    entry = read(url).then(decode);
    entry.catch(() => decoded.delete(url));
    decoded.set(url, entry);
  }
  return entry;
}
