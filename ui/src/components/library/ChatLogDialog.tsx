import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../core/bridge";
import type { ChatRecord } from "../../domains/chat/record";
import type { LibraryItem } from "../../domains/library/model";
import { sortedByTime } from "../../domains/liveClip/chat";
import { Modal } from "../Modal";
import { ChatView } from "../moments/ChatView";

export interface ChatLogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  item: LibraryItem;
}

/** "Chat de …": the chat saved with a recording, read afresh at each opening. */
export function ChatLogDialog({ open, onOpenChange, item }: ChatLogProps) {
  const { t } = useTranslation();
  const [records, setRecords] = useState<ChatRecord[] | null>(null);
  useEffect(() => {
    if (!open) return;
    let active = true;
    setRecords(null);
    invoke<unknown>("read_chat_records", { recordingId: item.id }).then(
      (answer) => active && setRecords(sortedByTime(Array.isArray(answer) ? (answer as ChatRecord[]) : [])),
      (error: unknown) => {
        console.error("read_chat_records failed", error);
        if (active) setRecords([]);
      },
    );
    return () => {
      active = false;
    };
  }, [open, item.id]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("chatLog.title", { name: item.title })} className="modal-wide" testId="chat-log">
      <ChatView records={records ?? []} loading={records === null} emptyText={t("chatLog.empty")} />
    </Modal>
  );
}
