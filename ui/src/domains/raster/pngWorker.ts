// Encodes drawn frames to PNG off the window's thread: some web views encode a
// canvas synchronously, which would hold the window for every frame.
import { bytesToBase64 } from "./base64";

interface Scope {
  onmessage: ((event: MessageEvent<{ id: number; bitmap: ImageBitmap }>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as Scope;
let surface: OffscreenCanvas | null = null;

scope.onmessage = async (event) => {
  const { id, bitmap } = event.data;
  try {
    if (!surface || surface.width !== bitmap.width || surface.height !== bitmap.height) surface = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = surface.getContext("2d");
    if (!ctx) throw new Error("2D indisponível no worker");
    ctx.clearRect(0, 0, surface.width, surface.height);
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
    const blob = await surface.convertToBlob({ type: "image/png" });
    scope.postMessage({ id, base64: bytesToBase64(new Uint8Array(await blob.arrayBuffer())) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
