// The live chat of a recording while its panel is open, and the state of its
// Kick channels.
import { useEffect, useMemo, useRef, useState } from "react";
import { chatAssetsFor } from "../chat/emotes";
import { listenKickChatStatus, kickChatTrouble, type KickChatStatus, type KickChatTrouble } from "../chat/kick";
import { parseChannelKey, pinnedVideoFromUrl } from "../chat/keys";
import { subscribeChat } from "../chat/pool";
import { enrichChatEvent, type ChatRecord } from "../chat/record";

export const LIVE_FEED_KEPT = 400;

/**
 * The last 400 records of the recording's channels, each stamped with the
 * recording's elapsed time when it arrived; empty again when the keys or the
 * pinned video change.
 */
export function useLiveChatFeed(
  channelKeys: readonly string[],
  elapsed: () => number,
  sourceUrl?: string | null,
  enabled = true,
  /** Every record, in batches of one frame, however many arrive. */
  onRecords?: (batch: ChatRecord[]) => void,
): ChatRecord[] {
  const keys = useMemo(() => [...new Set(channelKeys.filter((key) => parseChannelKey(key) !== null))].sort().join("\n"), [channelKeys]);
  const pin = pinnedVideoFromUrl(sourceUrl);
  const [records, setRecords] = useState<ChatRecord[]>([]);
  const elapsedRef = useRef(elapsed);
  elapsedRef.current = elapsed;
  const batches = useRef(onRecords);
  batches.current = onRecords;
  useEffect(() => {
    setRecords([]);
    if (!enabled || keys === "") return;
    // Records arriving within a frame join the list together: a busy chat redraws once a frame.
    let pending: ChatRecord[] = [];
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = 0;
      const batch = pending;
      pending = [];
      if (batch.length === 0) return;
      batches.current?.(batch);
      const kept = batch.length > LIVE_FEED_KEPT ? batch.slice(batch.length - LIVE_FEED_KEPT) : batch;
      setRecords((current) => {
        const next = current.concat(kept);
        return next.length > LIVE_FEED_KEPT ? next.slice(next.length - LIVE_FEED_KEPT) : next;
      });
    };
    const stops = keys.split("\n").map((key) =>
      subscribeChat(
        key,
        (event) => {
          const { emotes, badges } = chatAssetsFor(event);
          pending.push(enrichChatEvent(event, elapsedRef.current(), emotes, badges));
          if (frame !== 0) return;
          frame = requestAnimationFrame(flush);
          // A hidden window gets no frames.
          timer = setTimeout(flush, 250);
        },
        pin,
      ),
    );
    return () => {
      stops.forEach((stop) => stop());
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [keys, pin, enabled]);
  return records;
}

/** The first trouble any of the Kick channels shows, or null. */
export function useKickChatStatus(channelKeys: readonly string[]): KickChatTrouble | null {
  const kick = useMemo(
    () => channelKeys.map((key) => parseChannelKey(key)).flatMap((ref) => (ref?.platform === "kick" ? [ref.channel] : [])),
    [channelKeys],
  );
  const [statuses, setStatuses] = useState<ReadonlyMap<string, KickChatStatus>>(new Map());
  useEffect(
    () => listenKickChatStatus((status) => setStatuses((current) => new Map(current).set(status.channel.toLowerCase(), status))),
    [],
  );
  return kick.length === 0 ? null : kickChatTrouble(statuses, kick);
}
