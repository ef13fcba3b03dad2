// The chat command executor: for the window's lifetime it reads the chat of
// every running recording's command channels and, on a permitted command,
// cuts a live clip or adds a marker. It never reports to the user.
import { useEffect, useMemo, useRef } from "react";
import { insideShell } from "../../core/bridge";
import type { LibraryApi } from "../library/hooks";
import type { LibraryItem, RecordingProgress } from "../library/model";
import { parseChannelKey, pinnedVideoFromUrl } from "./channelKeys";
import { decideCommandActions, type ChannelCommandConfig, type CommandAction, type RunningRecording } from "./chatCommands";
import { chatSource, type ChatEvent } from "./chatSource";
import { useCommandConfig } from "./commandConfig";

const isRunningRecording = (item: LibraryItem): boolean =>
  item.type === "recording" && (item.status === "queued" || item.status === "processing");

export function runningRecordings(items: readonly LibraryItem[] | null, progress: ReadonlyMap<string, RecordingProgress>): RunningRecording[] {
  return (items ?? []).filter(isRunningRecording).map((item) => ({
    id: item.id,
    clipChannels: item.clipChannels ?? [],
    markChannels: item.markChannels ?? [],
    pinnedVideo: pinnedVideoFromUrl(item.sourceUrl),
    elapsedSeconds: progress.get(item.id)?.elapsedSeconds ?? 0,
  }));
}

export interface WantedSubscription {
  key: string;
  pin: string | null;
}

/** The chat connections the running recordings need, by pool key. */
export function wantedSubscriptions(items: readonly LibraryItem[] | null, poolKey: (key: string, pin?: string | null) => string): Map<string, WantedSubscription> {
  const wanted = new Map<string, WantedSubscription>();
  for (const item of (items ?? []).filter(isRunningRecording)) {
    const video = pinnedVideoFromUrl(item.sourceUrl);
    for (const key of [...(item.clipChannels ?? []), ...(item.markChannels ?? [])]) {
      const parts = parseChannelKey(key);
      if (!parts) continue;
      const pin = parts.platform === "youtube" ? video : null;
      wanted.set(poolKey(key, pin), { key, pin });
    }
  }
  return wanted;
}

type ExecutorCommands = Pick<LibraryApi, "extractLiveClip" | "addRecordingClipLog" | "addRecordingMarker">;

export async function runCommandAction(action: CommandAction, commands: ExecutorCommands): Promise<void> {
  try {
    if (action.type === "clip") {
      const clipItemId = await commands.extractLiveClip(action.recordingId, action.name, action.startSeconds, action.endSeconds, action.seconds);
      await commands.addRecordingClipLog(action.recordingId, {
        channel: action.channel,
        nick: action.nick,
        name: action.name,
        seconds: action.seconds,
        startSeconds: action.startSeconds,
        endSeconds: action.endSeconds,
        clipItemId,
      });
    } else {
      await commands.addRecordingMarker(action.recordingId, { channel: action.channel, nick: action.nick, text: action.text, atSeconds: action.atSeconds });
    }
  } catch (error) {
    console.error(`chat command ${action.type} failed`, error);
  }
}

export function useChatCommandExecutor(library: LibraryApi): void {
  const { byKey } = useCommandConfig();
  const latest = useRef({ byKey, library });
  latest.current = { byKey, library };
  const subscriptions = useRef(new Map<string, () => void>());
  const source = insideShell() ? chatSource() : null;
  const poolKey = source?.chatPoolKey;

  const wanted = useMemo(() => (poolKey ? wantedSubscriptions(library.items, poolKey) : new Map<string, WantedSubscription>()), [library.items, poolKey]);

  useEffect(() => {
    if (!source) return;
    const open = subscriptions.current;
    for (const [poolKey, unsubscribe] of [...open]) {
      if (wanted.has(poolKey)) continue;
      unsubscribe();
      open.delete(poolKey);
    }
    for (const [poolKey, { key, pin }] of wanted) {
      if (open.has(poolKey)) continue;
      const onEvent = (event: ChatEvent) => {
        if (event.kind !== "msg") return;
        // Where a reader gives the YouTube author's channel id, permissions can rest on it.
        const author = (event as { authorChannelId?: unknown }).authorChannelId;
        const message = { kind: event.kind, nick: event.nick, text: event.text, authorChannelId: typeof author === "string" ? author : null };
        const { byKey: configs, library: current } = latest.current;
        const config: ChannelCommandConfig | undefined = configs.get(key);
        const recordings = runningRecordings(current.items, current.recordingProgress);
        for (const action of decideCommandActions(config, key, pin, message, recordings)) void runCommandAction(action, current);
      };
      open.set(poolKey, source.subscribeChat(key, onEvent, pin));
    }
  }, [wanted, source]);

  useEffect(() => {
    const open = subscriptions.current;
    return () => {
      for (const unsubscribe of open.values()) unsubscribe();
      open.clear();
    };
  }, []);
}
