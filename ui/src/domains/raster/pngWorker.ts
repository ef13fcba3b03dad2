// Encodes drawn frames to PNG off the window's thread: some web views encode a
// canvas synchronously, which would hold the window for every frame.
import { bytesToBase64 } from "./base64";

interface Job {
  id: number;
  width: number;
  height: number;
  /** Straight (not premultiplied) RGBA, as getImageData gives it. */
  pixels: ArrayBuffer;
}

interface Scope {
  onmessage: ((event: MessageEvent<Job>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as Scope;
let surface: OffscreenCanvas | null = null;

async function encode({ id, width, height, pixels }: Job): Promise<void> {
  try {
    if (!surface || surface.width !== width || surface.height !== height) surface = new OffscreenCanvas(width, height);
    const ctx = surface.getContext("2d");
    if (!ctx) throw new Error("2D indisponível no worker");
    ctx.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
    const blob = await surface.convertToBlob({ type: "image/png" });
    scope.postMessage({ id, base64: bytesToBase64(new Uint8Array(await blob.arrayBuffer())) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
}

// One job at a time: some engines read the surface after convertToBlob returns,
// so a second job drawing on it meanwhile would change the first one's picture.
let queue = Promise.resolve();
scope.onmessage = (event) => {
  const job = event.data;
  queue = queue.then(() => encode(job));
};
