// The editor's player keys: Space, ←/→ by 5 s, and "," / "." stepping by a
// millisecond that grows by one per key repeat up to 100 ms.
export const JUMP_SECONDS = 5;
export const STEP_MIN_MS = 1;
export const STEP_MAX_MS = 100;

/** The step of a "," or "." press: 1 ms on a fresh press, one more on each repeat. */
export const nextStepMs = (previous: number, repeat: boolean): number =>
  repeat ? Math.min(STEP_MAX_MS, Math.max(STEP_MIN_MS, previous) + 1) : STEP_MIN_MS;

export type PlayerKeyAction = { kind: "toggle" } | { kind: "seek"; delta: number; pause: boolean } | null;

/** What a key does to the player; `stepMs` is the current step of "," and ".". */
export function playerKeyAction(key: string, stepMs: number): PlayerKeyAction {
  switch (key) {
    case " ":
      return { kind: "toggle" };
    case "ArrowLeft":
      return { kind: "seek", delta: -JUMP_SECONDS, pause: false };
    case "ArrowRight":
      return { kind: "seek", delta: JUMP_SECONDS, pause: false };
    case ",":
      return { kind: "seek", delta: -stepMs / 1000, pause: true };
    case ".":
      return { kind: "seek", delta: stepMs / 1000, pause: true };
    default:
      return null;
  }
}

export const clampTime = (t: number, duration: number): number => Math.min(Math.max(t, 0), Math.max(0, duration));
