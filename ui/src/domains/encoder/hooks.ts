import { useEffect } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { EncoderKind } from "./model";
import { detectEncoders, detectionStore, encoderStore, type Detection } from "./store";

export const setEncoder = (encoder: EncoderKind): Promise<void> => invoke<void>("set_encoder", { encoder });

export function useEncoder(): { encoder: EncoderKind | null | undefined; setEncoder: typeof setEncoder } {
  return { encoder: useStore(encoderStore), setEncoder };
}

export function useEncoderDetection(enabled: boolean): Detection {
  const detection = useStore(detectionStore);
  useEffect(() => {
    if (!enabled || !insideShell()) return;
    detectEncoders().catch(() => {
      // logged by the store; `failed` tells the screens
    });
  }, [enabled]);
  return detection;
}
