// The core's chat moments: wrappers that answer neutral values outside the
// shell or on failure (a highlight that fails to load is just not shown), the
// moments screens' clock, and the pop-out window's requests to the main window.
import { emit, insideShell, invoke, listen, type Unlisten } from "../../core/bridge";
import { currentWindow } from "../../core/shell";
import type { ChatRecord } from "../chat/record";

export interface DetectedMoment {
  id: string;
  t: number;
  from: number;
  to: number;
  value: number;
  peakAt: number;
  recommendedStart: number;
  baseline: number;
  seen: boolean;
  /** Present on moments of `list_unseen_detected_moments`. */
  itemId?: string;
}

export interface MomentCount {
  total: number;
  unseen: number;
}

const logged = (name: string) => (error: unknown) => {
  console.error(`${name} failed`, error);
};

const asArray = <T>(answer: unknown): T[] => (Array.isArray(answer) ? (answer as T[]) : []);

export async function getDetect(channel: string | null | undefined): Promise<boolean> {
  if (!channel) return false;
  if (!insideShell()) return true;
  try {
    return (await invoke<boolean>("get_chat_detect", { channel })) !== false;
  } catch (error) {
    logged("get_chat_detect")(error);
    return true;
  }
}

export async function setDetect(channel: string | null | undefined, enabled: boolean): Promise<void> {
  if (!channel || !insideShell()) return;
  await invoke<void>("set_chat_detect", { channel, enabled }).catch(logged("set_chat_detect"));
}

export async function listMoments(itemId: string | null | undefined): Promise<DetectedMoment[]> {
  if (!itemId || !insideShell()) return [];
  return invoke<unknown>("list_detected_moments", { itemId }).then(asArray<DetectedMoment>, () => []);
}

export async function listUnseen(itemIds: readonly string[]): Promise<DetectedMoment[]> {
  if (itemIds.length === 0 || !insideShell()) return [];
  return invoke<unknown>("list_unseen_detected_moments", { itemIds }).then(asArray<DetectedMoment>, () => []);
}

export async function countMoments(itemIds: readonly string[]): Promise<Record<string, MomentCount>> {
  if (itemIds.length === 0 || !insideShell()) return {};
  try {
    const answer = await invoke<unknown>("count_detected_moments", { itemIds });
    if (!answer || typeof answer !== "object" || Array.isArray(answer)) return {};
    const counts: Record<string, MomentCount> = {};
    for (const [id, count] of Object.entries(answer as Record<string, Partial<MomentCount> | null>)) {
      counts[id] = { total: Number(count?.total) || 0, unseen: Number(count?.unseen) || 0 };
    }
    return counts;
  } catch {
    return {};
  }
}

export async function markSeen(itemId: string, momentIds: readonly string[]): Promise<void> {
  if (momentIds.length === 0 || !insideShell()) return;
  await invoke<void>("mark_detected_seen", { itemId, momentIds: [...momentIds] }).catch(() => undefined);
}

/** The chat records of a stretch of a recording; [] on failure. */
export async function readChatWindow(recordingId: string, from: number, to: number): Promise<ChatRecord[]> {
  if (!insideShell()) return [];
  return invoke<unknown>("read_chat_window", { recordingId, from, to }).then(asArray<ChatRecord>, () => []);
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "MM:SS", or "H:MM:SS" with hours; negative counts as 0. */
export function clock(seconds: number, withHours: boolean): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const s = whole % 60;
  if (withHours) return `${Math.floor(whole / 3600)}:${pad2(Math.floor(whole / 60) % 60)}:${pad2(s)}`;
  return `${pad2(Math.floor(whole / 60))}:${pad2(s)}`;
}

/** Hours are shown once the longest moment (or the recording) reaches an hour. */
export const needsHours = (moments: readonly Pick<DetectedMoment, "to">[], duration = 0): boolean =>
  Math.max(duration, ...moments.map((moment) => moment.to)) >= 3600;

export interface GoToRequest {
  itemId: string;
  seconds: number;
}

export interface EditRequest {
  clipId: string;
}

// The shell offers no way to raise another window, so the main window raises
// itself when a request reaches it (see listenMomentsRequests).
export async function requestGoTo(request: GoToRequest): Promise<void> {
  await emit("moments://goto", request);
}

export async function requestEdit(request: EditRequest): Promise<void> {
  await emit("moments://edit", request);
}

function raiseSelf(): void {
  void currentWindow.unminimize().then(() => currentWindow.setFocus());
}

export function listenMomentsRequests(handlers: {
  onGoTo(request: GoToRequest): void;
  onEdit(request: EditRequest): void;
}): Unlisten {
  const stopGoTo = listen<GoToRequest>("moments://goto", (request) => {
    if (request && typeof request.itemId === "string" && Number.isFinite(request.seconds)) {
      raiseSelf();
      handlers.onGoTo(request);
    }
  });
  const stopEdit = listen<EditRequest>("moments://edit", (request) => {
    if (request && typeof request.clipId === "string") {
      raiseSelf();
      handlers.onEdit(request);
    }
  });
  return () => {
    stopGoTo();
    stopEdit();
  };
}
