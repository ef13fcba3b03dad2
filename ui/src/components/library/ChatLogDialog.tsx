import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../core/bridge";
import { fmtTime } from "../../domains/clips/model";
import type { LibraryItem } from "../../domains/library/model";
import { Modal } from "../Modal";

export interface ChatLogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  item: LibraryItem;
}

interface ChatPart {
  type?: string;
  text?: string;
  name?: string;
}

interface ChatRecord {
  kind?: string;
  t?: number;
  nick?: string;
  id?: string;
  text?: string;
  parts?: ChatPart[];
}

const recordText = (record: ChatRecord): string =>
  typeof record.text === "string"
    ? record.text
    : (record.parts ?? []).map((part) => part.text ?? part.name ?? "").join("");

/** "Chat de …": the chat saved with a recording, read afresh at each opening. */
export function ChatLogDialog({ open, onOpenChange, item }: ChatLogProps) {
  const { t } = useTranslation();
  const [records, setRecords] = useState<ChatRecord[] | null>(null);
  useEffect(() => {
    if (!open) return;
    let active = true;
    setRecords(null);
    invoke<ChatRecord[]>("read_chat_records", { recordingId: item.id }).then(
      (answer) => active && setRecords(Array.isArray(answer) ? answer : []),
      (error: unknown) => {
        console.error("read_chat_records failed", error);
        if (active) setRecords([]);
      },
    );
    return () => {
      active = false;
    };
  }, [open, item.id]);
  const messages = (records ?? []).filter((record) => record.kind === undefined || record.kind === "msg");
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("chatLog.title", { name: item.title })} className="modal-wide" testId="chat-log">
      {records !== null && messages.length === 0 && <p className="muted">{t("chatLog.empty")}</p>}
      <ol className="chat-log">
        {messages.map((record, index) => (
          <li key={record.id ?? index}>
            <span className="chat-time">{fmtTime(record.t ?? 0)}</span> <strong>{record.nick ?? ""}</strong> {recordText(record)}
          </li>
        ))}
      </ol>
    </Modal>
  );
}
