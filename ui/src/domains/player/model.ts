// The player's small rules: its time window, speeds, seeking once the media
// allows it, and the screenshot's file name.

export const PLAYER_SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;

/** Controls hide this long after the last mouse movement while playing. */
export const CONTROLS_HIDE_MS = 2200;
/** Left and Right jump this far. */
export const KEY_SEEK_SECONDS = 5;

export interface TimeWindow {
  start: number;
  end: number;
}

/** The part of the video the player shows: [clipStart, clipEnd] when given, else the whole video. */
export function timeWindow(duration: number, clipStart?: number | null, clipEnd?: number | null): TimeWindow {
  const known = Number.isFinite(duration) && duration > 0 ? duration : 0;
  const start = Math.max(0, clipStart ?? 0);
  let end = known;
  if (typeof clipEnd === "number" && clipEnd > start) end = known > 0 ? Math.min(clipEnd, known) : clipEnd;
  return { start, end: Math.max(start, end) };
}

export const clampToWindow = (t: number, window: TimeWindow): number => Math.min(Math.max(t, window.start), window.end);

/** Seeks once the element's seekable ranges cover `seconds`; answers a cancel function. */
export function seekWhenReady(video: HTMLMediaElement, seconds: number, timeoutMs = 8000): () => void {
  if (!Number.isFinite(seconds) || seconds < 0) return () => {};
  const SLACK = 0.05;
  const events = ["loadedmetadata", "loadeddata", "canplay", "progress"] as const;
  let done = false;
  const stop = () => {
    done = true;
    for (const name of events) video.removeEventListener(name, check);
    window.clearInterval(poll);
    window.clearTimeout(limit);
  };
  function check() {
    if (done) return;
    const ranges = video.seekable;
    for (let i = 0; i < ranges.length; i += 1) {
      if (seconds >= ranges.start(i) - SLACK && seconds <= ranges.end(i) + SLACK) {
        stop();
        video.currentTime = seconds;
        return;
      }
    }
  }
  for (const name of events) video.addEventListener(name, check);
  const poll = window.setInterval(check, 250);
  const limit = window.setTimeout(stop, timeoutMs);
  check();
  return stop;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "title-2024-05-01-153012.png": the title made safe for file systems and the local date and time. */
export function screenshotFileName(title: string | null | undefined, now: Date = new Date()): string {
  const base =
    (title ?? "")
      .trim()
      .replace(/[\\/:*?"<>|]/g, "")
      .replace(/\s+/g, "-")
      .replace(/-+/g, "-")
      .slice(0, 80) || "screenshot";
  const date = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
  const time = `${pad2(now.getHours())}${pad2(now.getMinutes())}${pad2(now.getSeconds())}`;
  return `${base}-${date}-${time}.png`;
}

/** The volume icon: crossed when muted or at 0, low below 0.5, else full. */
export const volumeLevel = (volume: number, muted: boolean): "muted" | "low" | "high" =>
  muted || volume <= 0 ? "muted" : volume < 0.5 ? "low" : "high";
