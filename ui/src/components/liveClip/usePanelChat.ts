// The panel's chat: the stored records read once, the live ones taken once
// each while the chat has been opened, and what the chat column shows.
import { useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../../core/bridge";
import type { ChatRecord } from "../../domains/chat/record";
import { eligibleCounts, LIVE_RECORD_CAP, loadChatDelay, recordIdentity, RecordTaker, saveChatDelay, shownFromCounts, sliceByTime, sortedByTime, typedChatDelay } from "../../domains/liveClip/chat";
import { useKickChatStatus, useLiveChatFeed } from "../../domains/liveClip/hooks";

export interface PanelChatInput {
  recordingId: string;
  channels: readonly string[];
  sourceUrl: string | null | undefined;
  vod: boolean;
  elapsed: number;
  /** The stored records are wanted (the chat or the highlights opened). */
  storedWanted: boolean;
  /** The live feed runs (the chat opened once, live mode). */
  liveWanted: boolean;
  position: { playing: boolean; current: number; furthest: number; duration: number };
}

/** A promise kept until `arrived` is called. */
function arrival(): { promise: Promise<void>; arrived(): void } {
  let arrived = () => {};
  const promise = new Promise<void>((resolve) => (arrived = resolve));
  return { promise, arrived };
}

export function usePanelChat(input: PanelChatInput) {
  const { recordingId, channels, vod, position } = input;
  const [stored, setStored] = useState<ChatRecord[] | null>(null);
  // Up to 50,000 live records, grown in place: copying the list on every arrival would cost each frame.
  const liveList = useRef<ChatRecord[]>([]);
  const [liveVersion, setLiveVersion] = useState(0);
  const live = liveList.current;
  const [replay, setReplay] = useState(true);
  const [delay, setDelay] = useState(() => loadChatDelay(channels[0]));
  const taker = useRef(new RecordTaker());
  const storedIn = useRef(arrival());

  useEffect(() => setDelay(loadChatDelay(channels[0])), [channels[0]]); // eslint-disable-line react-hooks/exhaustive-deps
  // Each recording starts over.
  useEffect(() => {
    taker.current.clear();
    storedIn.current = arrival();
    setStored(null);
    liveList.current = [];
    setLiveVersion((version) => version + 1);
  }, [recordingId]);

  useEffect(() => {
    if (!input.storedWanted || stored !== null) return;
    let active = true;
    invoke<unknown>("read_chat_records", { recordingId }).then(
      (answer) => active && setStored(sortedByTime(Array.isArray(answer) ? (answer as ChatRecord[]) : [])),
      () => active && setStored([]),
    );
    return () => {
      active = false;
    };
  }, [input.storedWanted, stored, recordingId]);

  const elapsedRef = useRef(input.elapsed);
  elapsedRef.current = input.elapsed;
  useEffect(() => {
    if (!stored) return;
    storedIn.current.arrived();
    stored.forEach((record) => taker.current.take(record));
    // Live records that reached the store before it was read show once, as stored.
    const known = new Set(stored.map(recordIdentity));
    if (liveList.current.some((record) => known.has(recordIdentity(record)))) {
      liveList.current = liveList.current.filter((record) => !known.has(recordIdentity(record)));
      setLiveVersion((version) => version + 1);
    }
  }, [stored]);
  // Each live record is taken once: one already stored, or seen before, is left out.
  const takeLive = (batch: ChatRecord[]) => {
    const fresh = batch.filter((record) => taker.current.take(record));
    if (fresh.length === 0) return;
    const list = liveList.current;
    list.push(...fresh);
    if (list.length > LIVE_RECORD_CAP) list.splice(0, list.length - LIVE_RECORD_CAP);
    setLiveVersion((version) => version + 1);
  };
  useLiveChatFeed(channels, () => elapsedRef.current, input.sourceUrl, !vod && input.liveWanted, takeLive);

  const trouble = useKickChatStatus(channels);
  const mode = vod ? { vod: true as const, replay, delay, current: position.current } : { vod: false as const, position };
  const counts = eligibleCounts({ stored: stored ?? [], live }, mode);
  // Rebuilt only when what is eligible changes, not on each frame the player moves.
  const shown = useMemo(() => shownFromCounts({ stored: stored ?? [], live }, counts), [stored, live, liveVersion, counts.stored, counts.live]); // eslint-disable-line react-hooks/exhaustive-deps
  const storedRef = useRef(stored);
  storedRef.current = stored;
  /** A moment's chat, once the stored records are in: those of the stretch, then the live ones. */
  const excerpt = async (from: number, to: number): Promise<ChatRecord[]> => {
    await storedIn.current.promise;
    const old = sliceByTime(storedRef.current ?? [], from, to);
    return [...old, ...sliceByTime(liveList.current, from, to, Math.max(0, 5000 - old.length))];
  };
  return {
    stored,
    live,
    shown,
    trouble,
    replay,
    setReplay,
    delay,
    typeDelay: (text: string) => setDelay(saveChatDelay(channels[0], typedChatDelay(text))),
    excerpt,
  };
}
