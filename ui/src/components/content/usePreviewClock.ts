import { useEffect, useRef, useState } from "react";
import type { PreviewHandle } from "../../domains/content/preview";

export const PREVIEW_POLL_MS = 250;

/** The preview's position and duration, read from its handle every 250 ms. */
export function usePreviewClock(active: boolean) {
  const handleRef = useRef<PreviewHandle | null>(null);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  useEffect(() => {
    if (!active) {
      setTime(0);
      setDuration(0);
      return;
    }
    const timer = window.setInterval(() => {
      const handle = handleRef.current;
      const now = handle?.getCurrentTime() ?? 0;
      const length = handle?.getDuration() ?? 0;
      setTime((current) => (current === now ? current : now));
      setDuration((current) => (current === length ? current : length));
    }, PREVIEW_POLL_MS);
    return () => window.clearInterval(timer);
  }, [active]);
  const seek = (seconds: number) => {
    handleRef.current?.seekTo(seconds);
    setTime(seconds);
  };
  return { handleRef, time, duration, seek };
}
