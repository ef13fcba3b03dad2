// Decodes GIF layers off the window's thread: a long GIF takes many frames' time to unpack.
import { decodeGifBytes } from "./gifFrames";

interface Scope {
  onmessage: ((event: MessageEvent<{ id: number; bytes: ArrayBuffer }>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
}

const scope = self as unknown as Scope;

scope.onmessage = (event) => {
  const { id, bytes } = event.data;
  try {
    const gif = decodeGifBytes(bytes);
    const buffers = gif.frames.map((frame) => frame.buffer as ArrayBuffer);
    scope.postMessage({ id, width: gif.width, height: gif.height, delays: gif.delays, frames: buffers }, buffers);
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
