// The "Áudio" tab: the source's own sound, with a master volume and ranges of
// the main track at other volumes (silence by default).
import { Trash2 } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { addRangeAt, moveRange, removeRange, resizeRange, setRangeVolume, type MainSound } from "../../domains/editor/sound";
import { formatTimeMs } from "../../domains/editor/time";

export interface AudioPanelProps {
  sound: MainSound;
  duration: number;
  time: number;
  onChange(sound: MainSound): void;
  /** The same lane on an added track: its own volume in place of the master, its own test ids. */
  masterLabel?: string;
  testPrefix?: string;
  hint?: string;
}

type Drag = { uid: string; part: "body" | "start" | "end"; grabOffset: number };

export function AudioPanel({ sound, duration, time, onChange, masterLabel, testPrefix = "audio", hint }: AudioPanelProps) {
  const { t } = useTranslation();
  const lane = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const drag = useRef<Drag | null>(null);
  const inside = duration > 0 && time >= 0 && time < duration;
  const timeAt = (clientX: number) => {
    const box = lane.current?.getBoundingClientRect();
    if (!box || !(box.width > 0)) return 0;
    return Math.min(Math.max(((clientX - box.left) / box.width) * duration, 0), duration);
  };
  const add = (at: number) => {
    const result = addRangeAt(sound, duration, at);
    if (!result.uid) return;
    onChange(result.sound);
    setSelected(result.uid);
  };
  const current = sound.ranges.find((range) => range.uid === selected) ?? null;
  const pct = (v: number) => `${(duration > 0 ? (v / duration) * 100 : 0).toFixed(3)}%`;
  return (
    <div className="audio-panel" data-testid={`${testPrefix}-panel`}>
      <label className="editor-slider small">
        <span>
          {masterLabel ?? t("editor.sound.master")} <span className="muted">{Math.round(sound.master * 100)}%</span>
        </span>
        <input type="range" min={0} max={100} step={1} value={Math.round(sound.master * 100)} data-testid={`${testPrefix}-master`} onChange={(event) => onChange({ ...sound, master: Number(event.currentTarget.value) / 100 })} />
      </label>
      <div className="region-buttons">
        <button type="button" className="button" disabled={!inside} onClick={() => add(time)} data-testid={`${testPrefix}-add-range`}>
          {t("editor.sound.addRangeAtPlayhead")}
        </button>
      </div>
      <div
        ref={lane}
        className="audio-lane"
        data-testid={`${testPrefix}-lane`}
        style={{ position: "relative", height: 32, borderRadius: 6, background: "rgba(255,255,255,0.06)" }}
        onClick={(event) => {
          if (event.target === event.currentTarget) add(timeAt(event.clientX));
        }}
        onPointerMove={(event) => {
          const active = drag.current;
          if (!active) return;
          const at = timeAt(event.clientX);
          const next = active.part === "body" ? moveRange(sound, active.uid, at - active.grabOffset, duration) : resizeRange(sound, active.uid, active.part, at, duration);
          onChange(next);
        }}
        onPointerUp={() => {
          drag.current = null;
        }}
      >
        {sound.ranges.map((range) => {
          const start = (part: Drag["part"]) => (event: React.PointerEvent) => {
            event.stopPropagation();
            (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
            setSelected(range.uid);
            drag.current = { uid: range.uid, part, grabOffset: timeAt(event.clientX) - range.startSeconds };
          };
          return (
            <div
              key={range.uid}
              className={range.uid === selected ? "audio-range selected" : "audio-range"}
              data-testid={`${testPrefix}-range`}
              title={`${Math.round(range.volume * 100)}%`}
              style={{ position: "absolute", top: 0, bottom: 0, left: pct(range.startSeconds), width: pct(range.endSeconds - range.startSeconds), background: `rgba(226,91,69,${(0.25 + 0.6 * (1 - range.volume)).toFixed(2)})`, border: range.uid === selected ? "1px solid #f2c14e" : "none", borderRadius: 4, cursor: "grab" }}
              onPointerDown={start("body")}
              onClick={(event) => event.stopPropagation()}
              onContextMenu={(event) => {
                event.preventDefault();
                onChange(removeRange(sound, range.uid));
              }}
            >
              <span style={{ position: "absolute", left: 0, top: 0, bottom: 0, width: 6, cursor: "ew-resize" }} onPointerDown={start("start")} />
              <span className="small" style={{ pointerEvents: "none", padding: "0 8px", lineHeight: "32px", overflow: "hidden", whiteSpace: "nowrap", display: "block" }}>
                {Math.round(range.volume * 100)}%
              </span>
              <span style={{ position: "absolute", right: 0, top: 0, bottom: 0, width: 6, cursor: "ew-resize" }} onPointerDown={start("end")} />
            </div>
          );
        })}
      </div>
      {current ? (
        <div className="region-grid" data-testid={`${testPrefix}-range-settings`}>
          <span className="muted small">
            {formatTimeMs(current.startSeconds)} – {formatTimeMs(current.endSeconds)}
          </span>
          <label className="editor-slider small">
            <span>
              {t("editor.sound.rangeVolume")} <span className="muted">{Math.round(current.volume * 100)}%</span>
            </span>
            <input type="range" min={0} max={100} step={1} value={Math.round(current.volume * 100)} data-testid={`${testPrefix}-range-volume`} onChange={(event) => onChange(setRangeVolume(sound, current.uid, Number(event.currentTarget.value) / 100))} />
          </label>
          <button type="button" className="icon-button" title={t("editor.sound.removeRange")} onClick={() => onChange(removeRange(sound, current.uid))}>
            <Trash2 size={16} />
          </button>
        </div>
      ) : (
        <p className="muted small">{hint ?? t("editor.sound.hint")}</p>
      )}
    </div>
  );
}
