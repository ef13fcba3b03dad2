// The "Chat" tab: the boxes that replay the recorded chat over the video, on
// their lane and as cards (window, colour, settings, copy, remove), with the
// saved designs.
import { Copy, Magnet, Plus, Settings2, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { applyPreset, type ChatBoxDraft, type ChatBoxPreset, type ChatBoxRecord } from "../../domains/chatBoxes/model";
import { addChatBox, copyChatBox, removeChatBox, updateChatBox, withBoxEnd, withBoxStart } from "../../domains/editor/chatEdit";
import { chatDesignCommands } from "../../domains/editor/chatHandOver";
import { ChatDesignsDialog, ChatSettingsDialog } from "./ChatDialogs";
import { TimeBars } from "./TimeBars";

export interface ChatPanelProps {
  boxes: readonly ChatBoxDraft[];
  records: readonly ChatBoxRecord[];
  duration: number;
  time: number;
  outW: number;
  outH: number;
  selected: string | null;
  onSelect(uid: string | null): void;
  onChange(boxes: ChatBoxDraft[]): void;
  onSeek(t: number): void;
}

/** The saved designs, read when the tab opens and again after each change. */
function useDesigns(): [Record<string, ChatBoxPreset>, () => void] {
  const [designs, setDesigns] = useState<Record<string, ChatBoxPreset>>({});
  const reload = useCallback(() => {
    chatDesignCommands.list().then(
      (answer) => setDesigns(answer && typeof answer === "object" && !Array.isArray(answer) ? answer : {}),
      (error: unknown) => console.error("get_chat_box_presets failed", error),
    );
  }, []);
  useEffect(reload, [reload]);
  return [designs, reload];
}

const two = (v: number) => (Math.round(v * 100) / 100).toFixed(2);

export function ChatPanel({ boxes, records, duration, time, outW, outH, selected, onSelect, onChange, onSeek }: ChatPanelProps) {
  const { t } = useTranslation();
  const [magnet, setMagnet] = useState(true);
  const [settings, setSettings] = useState<string | null>(null);
  const [designsOpen, setDesignsOpen] = useState(false);
  const [designs, reloadDesigns] = useDesigns();
  const add = (design?: ChatBoxPreset) => {
    const result = addChatBox(boxes, t("editor.chat.boxDefault", { n: boxes.length + 1 }), duration, design);
    onChange(result.boxes);
    onSelect(result.uid);
  };
  const change = (uid: string, update: (box: ChatBoxDraft) => ChatBoxDraft) => onChange(updateChatBox(boxes, uid, update));
  const settingsBox = boxes.find((box) => box.uid === settings);
  return (
    <div className="sound-section" data-testid="chat-panel">
      <div className="sound-toolbar">
        <button type="button" className="button" onClick={() => add()} data-testid="chat-add">
          <Plus size={14} /> {t("editor.chat.addBox")}
        </button>
        <button type="button" className="button" onClick={() => setDesignsOpen(true)} data-testid="chat-designs">
          {t("editor.chat.designs")}
        </button>
        <button type="button" className={magnet ? "button active" : "button"} aria-pressed={magnet} onClick={() => setMagnet(!magnet)} title={t("editor.chat.magnet")}>
          <Magnet size={14} />
        </button>
      </div>
      <TimeBars
        bars={boxes.map((box) => ({ uid: box.uid, label: box.name, startSeconds: box.startSeconds, endSeconds: box.endSeconds, ...(box.accentColor ? { color: box.accentColor } : {}) }))}
        duration={duration}
        time={time}
        selected={new Set(selected ? [selected] : [])}
        magnet={magnet}
        testId="chat-lane"
        onSelect={(uid) => onSelect(uid)}
        onLaneClick={(at) => onSeek(at)}
        onChange={(changes) => {
          const by = new Map(changes.map((c) => [c.uid, c.window]));
          onChange(boxes.map((box) => (by.has(box.uid) ? { ...box, ...by.get(box.uid)! } : box)));
        }}
      />
      {boxes.length === 0 && <p className="muted small">{t("editor.chat.noBoxes")}</p>}
      <div className="sound-cards">
        {boxes.map((box) => (
          <div
            key={box.uid}
            className={box.uid === selected ? "sound-card selected" : "sound-card"}
            style={{ borderLeftColor: box.accentColor ?? "var(--border)" }}
            data-testid="chat-card"
            onPointerDown={(event) => {
              if (!(event.target as HTMLElement).closest("input,button")) onSelect(box.uid);
            }}
          >
            <div className="sound-card-row">
              <input type="color" aria-label={t("editor.chat.color")} value={box.accentColor ?? "#5a8ce6"} onChange={(event) => change(box.uid, (b) => ({ ...b, accentColor: event.currentTarget.value }))} />
              <strong style={{ flex: 1 }}>{box.name}</strong>
              <label className="small">
                {t("editor.chat.start")}{" "}
<SecondsField value={box.startSeconds} onValue={(v) => change(box.uid, (b) => withBoxStart(b, v))} testId="chat-start" />
              </label>
              <button type="button" className="button" onClick={() => change(box.uid, (b) => withBoxStart(b, time))} data-testid="chat-mark-start">
                {t("editor.chat.mark")}
              </button>
              <label className="small">
                {t("editor.chat.end")}{" "}
<SecondsField value={box.endSeconds} onValue={(v) => change(box.uid, (b) => withBoxEnd(b, v, duration))} testId="chat-end" />
              </label>
              <button type="button" className="button" onClick={() => change(box.uid, (b) => withBoxEnd(b, time, duration))} data-testid="chat-mark-end">
                {t("editor.chat.mark")}
              </button>
              <span className="muted small">{t("editor.chat.length", { value: `${two(box.endSeconds - box.startSeconds)} s` })}</span>
              <button type="button" className="icon-button" title={t("editor.chat.settings")} onClick={() => setSettings(box.uid)} data-testid="chat-settings">
                <Settings2 size={14} />
              </button>
              <button
                type="button"
                className="icon-button"
                title={t("editor.chat.copy")}
                onClick={() => {
                  const result = copyChatBox(boxes, box.uid, t("editor.chat.copySuffix"));
                  onChange(result.boxes);
                  if (result.uid) onSelect(result.uid);
                }}
                data-testid="chat-copy"
              >
                <Copy size={14} />
              </button>
              <button
                type="button"
                className="icon-button"
                title={t("editor.chat.remove")}
                onClick={() => {
                  onChange(removeChatBox(boxes, box.uid));
                  if (selected === box.uid) onSelect(null);
                }}
                data-testid="chat-remove"
              >
                <Trash2 size={14} />
              </button>
            </div>
          </div>
        ))}
      </div>
      {settingsBox && (
        <ChatSettingsDialog
          box={settingsBox}
          records={records}
          time={time}
          outW={outW}
          outH={outH}
          designs={designs}
          onChange={(partial) => change(settingsBox.uid, (b) => ({ ...b, ...partial }))}
          onClose={() => setSettings(null)}
          onDesignSaved={reloadDesigns}
        />
      )}
      {designsOpen && (
        <ChatDesignsDialog
          designs={designs}
          boxes={boxes}
          selected={selected}
          onApply={(uid, design) => change(uid, (b) => applyPreset(b, design))}
          onAdd={(design) => add(design)}
          onClose={() => setDesignsOpen(false)}
          reload={reloadDesigns}
        />
      )}
    </div>
  );
}

/** Seconds with two decimals in steps of 0.1; a value is taken as typed and shown tidy when the field is left. */
function SecondsField({ value, onValue, testId }: { value: number; onValue(v: number): void; testId: string }) {
  const [text, setText] = useState(two(value));
  const [editing, setEditing] = useState(false);
  useEffect(() => {
    if (!editing) setText(two(value));
  }, [value, editing]);
  return (
    <input
      type="number"
      className="text-field time"
      step={0.1}
      value={text}
      data-testid={testId}
      onFocus={() => setEditing(true)}
      onBlur={() => setEditing(false)}
      onChange={(event) => {
        const next = event.currentTarget.value;
        setText(next);
        const seconds = Number(next);
        if (next.trim() !== "" && Number.isFinite(seconds)) onValue(seconds);
      }}
    />
  );
}
