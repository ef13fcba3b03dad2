import { invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import type { EncoderKind } from "./model";

/** undefined until the core answered; null when none was chosen yet. */
export const encoderStore = coreStore<EncoderKind | null | undefined>({
  // A refused read counts as no encoder chosen.
  read: () =>
    invoke<EncoderKind | null>("get_encoder").catch((error: unknown) => {
      console.error("get_encoder failed", error);
      return null;
    }),
  event: "encoder://changed",
  initial: undefined,
  outside: "cpu",
  failure: "get_encoder failed",
});

export interface Detection {
  /** Encoder names that work on this machine; null until detection answered. */
  available: string[] | null;
  failed: boolean;
}

export const detectionStore = valueStore<Detection>({ available: null, failed: false });

let pending: Promise<string[]> | null = null;

/** Detects once per page: concurrent callers share one call; a refusal lets a later caller try again. */
export function detectEncoders(): Promise<string[]> {
  if (pending) return pending;
  const call = invoke<string[]>("detect_encoders").then(
    (list) => {
      const available = Array.isArray(list) ? list.filter((name): name is string => typeof name === "string") : [];
      detectionStore.set({ available, failed: false });
      return available;
    },
    (error: unknown) => {
      console.error("detect_encoders failed", error);
      pending = null;
      detectionStore.set({ available: null, failed: true });
      return Promise.reject(error);
    },
  );
  pending = call;
  return call;
}
