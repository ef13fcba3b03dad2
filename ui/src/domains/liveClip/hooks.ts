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
export function useLiveChatFeed(channelKeys: readonly string[], elapsed: () => number, sourceUrl?: string | null, enabled = true): ChatRecord[] {
  const keys = useMemo(() => [...new Set(channelKeys.filter((key) => parseChannelKey(key) !== null))].sort().join("\n"), [channelKeys]);
  const pin = pinnedVideoFromUrl(sourceUrl);
  const [records, setRecords] = useState<ChatRecord[]>([]);
  const elapsedRef = useRef(elapsed);
  elapsedRef.current = elapsed;
  useEffect(() => {
    setRecords([]);
    if (!enabled || keys === "") return;
    const stops = keys.split("\n").map((key) =>
      subscribeChat(
        key,
        (event) => {
          const { emotes, badges } = chatAssetsFor(event);
          const record = enrichChatEvent(event, elapsedRef.current(), emotes, badges);
          setRecords((current) => {
            const next = [...current, record];
            return next.length > LIVE_FEED_KEPT ? next.slice(next.length - LIVE_FEED_KEPT) : next;
          });
        },
        pin,
      ),
    );
    return () => stops.forEach((stop) => stop());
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
