// "Marcar agora" from the panel: a marker on the recording, then the same
// marker on every other live recording chosen to be cut along with it, each
// at its own elapsed time.
import type { LibraryItem, RecordingMarker } from "../library/model";
import { channelKeyFromUrl } from "../recording/channelKeys";
import { isLiveRecording } from "./plan";

/** The co-extraction targets of the item that are running recordings, in its order. */
export function runningCoTargets(item: Pick<LibraryItem, "id" | "coExtractIds"> | undefined, items: readonly LibraryItem[]): LibraryItem[] {
  const byId = new Map(items.map((candidate) => [candidate.id, candidate]));
  return (item?.coExtractIds ?? []).flatMap((id) => {
    const other = byId.get(id);
    return other && other.id !== item?.id && isLiveRecording(other) ? [other] : [];
  });
}

export type MarkOutcome = { ok: false } | { ok: true; others: number };

export async function markEverywhere(args: {
  item: LibraryItem;
  items: readonly LibraryItem[];
  live: boolean;
  /** The player's time (finished video) or the recording's elapsed time. */
  at: number;
  text: string;
  elapsedOf(id: string): number;
  add(id: string, marker: Omit<RecordingMarker, "id">): Promise<unknown>;
}): Promise<MarkOutcome> {
  const text = args.text.trim();
  const channel = channelKeyFromUrl(args.item.sourceUrl ?? "") ?? "";
  const marker = (at: number) => ({ channel, nick: "", text, atSeconds: Math.max(0, at) });
  try {
    await args.add(args.item.id, marker(args.at));
  } catch (error) {
    console.error("add_recording_marker failed", error);
    return { ok: false };
  }
  if (!args.live) return { ok: true, others: 0 };
  const results = await Promise.allSettled(runningCoTargets(args.item, args.items).map((other) => args.add(other.id, marker(args.elapsedOf(other.id)))));
  return { ok: true, others: results.filter((result) => result.status === "fulfilled").length };
}
