// PNG encoding of drawn frames on a few workers, with the canvas's own encoder
// where the web view has no workers or offscreen canvas (detected, not assumed)
// or a worker fails.
import { canvasToBase64 } from "./canvas";

export interface PngEncoder {
  /** The canvas as base64 PNG; the caller leaves the canvas as it is until the answer. */
  encode(canvas: HTMLCanvasElement): Promise<string>;
  close(): void;
}

type Pending = { resolve(base64: string): void; reject(reason: unknown): void };

const canUseWorkers = () => typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined";

export function createPngEncoder(workers: number): PngEncoder {
  if (!canUseWorkers() || workers < 1) return { encode: canvasToBase64, close() {} };
  const pool: { worker: Worker; pending: Map<number, Pending> }[] = [];
  let broken = false;
  let nextId = 0;
  const start = () => {
    const entry = { worker: new Worker(new URL("./pngWorker.ts", import.meta.url), { type: "module" }), pending: new Map<number, Pending>() };
    const failAll = (reason: unknown) => {
      broken = true;
      for (const job of entry.pending.values()) job.reject(reason);
      entry.pending.clear();
    };
    entry.worker.onmessage = (event: MessageEvent<{ id: number; base64?: string; error?: string }>) => {
      const job = entry.pending.get(event.data.id);
      if (!job) return;
      entry.pending.delete(event.data.id);
      if (typeof event.data.base64 === "string") job.resolve(event.data.base64);
      else {
        broken = true;
        job.reject(new Error(event.data.error ?? "worker de PNG falhou"));
      }
    };
    entry.worker.onerror = (event) => {
      event.preventDefault();
      failAll(new Error("worker de PNG falhou"));
    };
    pool.push(entry);
    return entry;
  };
  return {
    async encode(canvas) {
      if (broken) return canvasToBase64(canvas);
      try {
        // Pixels, not an ImageBitmap: a transferred bitmap of a canvas does not always arrive whole in every engine.
        const ctx = canvas.getContext("2d");
        if (!ctx) throw new Error("canvas 2D indisponível");
        const { width, height } = canvas;
        const pixels = ctx.getImageData(0, 0, width, height).data.buffer;
        const entry = pool.length < workers ? start() : pool.reduce((a, b) => (b.pending.size < a.pending.size ? b : a));
        const id = nextId++;
        return await new Promise<string>((resolve, reject) => {
          entry.pending.set(id, { resolve, reject });
          entry.worker.postMessage({ id, width, height, pixels }, [pixels]);
        });
      } catch {
        broken = true;
        return canvasToBase64(canvas);
      }
    },
    close() {
      for (const entry of pool) entry.worker.terminate();
      pool.length = 0;
    },
  };
}
