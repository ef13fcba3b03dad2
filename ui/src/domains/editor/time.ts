// Time texts of the edit flow: the merge and compile commands take "mm:ss.mmm"
// (hours in front from one hour up), scene fields accept the player's forms.
export { parseTimeToSeconds as parseTimeMs } from "../clips/model";

const pad = (n: number, width: number) => String(n).padStart(width, "0");

/** 65.5 → "01:05.500", 3725 → "1:02:05.000"; negative or non-finite values give "00:00.000". */
export function formatTimeMs(seconds: number): string {
  const millis = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : 0;
  const hours = Math.floor(millis / 3_600_000);
  const minutes = Math.floor((millis % 3_600_000) / 60_000);
  const secs = Math.floor((millis % 60_000) / 1000);
  const body = `${pad(minutes, 2)}:${pad(secs, 2)}.${pad(millis % 1000, 3)}`;
  return hours > 0 ? `${hours}:${body}` : body;
}

/** A random id with a prefix: "kf-" and a UUID, or a base-36 text where UUIDs are unavailable. */
export function prefixedUid(prefix: string): string {
  const uuid =
    typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
      ? crypto.randomUUID()
      : Math.random().toString(36).slice(2) + Date.now().toString(36);
  return `${prefix}-${uuid}`;
}
