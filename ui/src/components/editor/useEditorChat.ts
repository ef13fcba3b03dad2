// The recorded chat an edit can replay: for a compiled source what the flow
// mapped onto it, for an item used directly its records read once and laid on
// the editor's time. A failed read leaves no messages; the tab still works.
import { useEffect, useMemo, useState } from "react";
import { invoke } from "../../core/bridge";
import type { ChatBoxRecord } from "../../domains/chatBoxes/model";
import { chatCopyOf, chatRecordsOf, directChatRecords, type CompiledChat } from "../../domains/editor/chatEdit";
import type { Trim } from "../../domains/editor/flow";
import type { LibraryItem } from "../../domains/library/model";

export interface EditorChat {
  /** The source has chat: the tab shows and boxes are rendered. */
  hasChat: boolean;
  /** Records on the editor's time. */
  records: ChatBoxRecord[];
  channels: string[];
  /** What the new item keeps of the chat. */
  copy: ChatBoxRecord[];
}

const NONE: ChatBoxRecord[] = [];

export function useEditorChat(itemId: string | null, trim: Trim | null, items: readonly LibraryItem[] | null, compiled: CompiledChat | null): EditorChat {
  const item = itemId ? items?.find((candidate) => candidate.id === itemId) : undefined;
  const channelsKey = (item?.chatChannels ?? []).join("\n");
  const channels = useMemo(() => (channelsKey ? channelsKey.split("\n") : []), [channelsKey]);
  const direct = !compiled && channels.length > 0 ? itemId : null;
  const [raw, setRaw] = useState<ChatBoxRecord[]>(NONE);
  useEffect(() => {
    setRaw(NONE);
    if (!direct) return;
    let live = true;
    invoke<unknown>("read_chat_records", { recordingId: direct }).then(
      (answer) => live && setRaw(chatRecordsOf(answer)),
      (error: unknown) => console.error("read_chat_records failed", error),
    );
    return () => {
      live = false;
    };
  }, [direct]);
  const trimStart = trim?.trimStart ?? 0;
  const trimEnd = trim?.trimEnd ?? null;
  return useMemo(() => {
    if (compiled) return { hasChat: true, records: compiled.records, channels: compiled.channels, copy: compiled.records };
    if (!direct) return { hasChat: false, records: NONE, channels: [], copy: NONE };
    return { hasChat: true, records: directChatRecords(raw, trimStart, trimEnd), channels, copy: chatCopyOf(raw, trimStart, trimEnd) };
  }, [compiled, direct, raw, trimStart, trimEnd, channels]);
}
