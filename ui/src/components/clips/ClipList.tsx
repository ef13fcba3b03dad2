import { Flag, ListPlus, Trash2 } from "lucide-react";
import { useMemo, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useScrollSelectedIntoView } from "../../domains/clips/hooks";
import { clipLaneNumbers, clipRange, fmtTime, validateClip, type Clip, type ClipEdge } from "../../domains/clips/model";
import { ClipNumberBadge } from "./ClipTimelineLane";

export interface ClipListProps {
  clips: readonly Clip[];
  selectedId: string | null;
  onSelect(id: string): void;
  onChange(clip: Clip): void;
  onRemove(id: string): void;
  /** Marks an edge of the selected clip at the player's position; absent without a player. */
  onMark?: (edge: ClipEdge) => void;
  onPaste?: () => void;
  /** More buttons of the list's header. */
  actions?: ReactNode;
}

/** The rows of a cut list: number, name, and for the selected clip its times and length. */
export function ClipList({ clips, selectedId, onSelect, onChange, onRemove, onMark, onPaste, actions }: ClipListProps) {
  const { t } = useTranslation();
  const list = useRef<HTMLDivElement>(null);
  const numbers = useMemo(() => clipLaneNumbers(clips), [clips]);
  useScrollSelectedIntoView(list, selectedId);
  return (
    <section className="clip-list" data-testid="clip-list">
      <header className="clip-list-header">
        <strong>{t("content.cut.clips")}</strong>
        <span className="muted">{t("content.cut.queued", { count: clips.length })}</span>
        <span className="clip-list-space" />
        {actions}
        {onPaste && (
          <button type="button" className="link-button" onClick={onPaste}>
            <ListPlus size={14} />
            {t("content.cut.pasteList.open")}
          </button>
        )}
      </header>
      <div className="clip-rows" ref={list}>
        {clips.map((clip) => {
          const selected = clip.id === selectedId;
          const range = clipRange(clip);
          const problem = validateClip(clip);
          return (
            <div
              key={clip.id}
              className={["clip-row", selected ? "clip-row-selected" : ""].filter(Boolean).join(" ")}
              data-clip-id={clip.id}
              onClick={() => onSelect(clip.id)}
            >
              <div className="clip-row-line">
                <ClipNumberBadge number={numbers.get(clip.id)} selected={selected} />
                <input
                  className="text-field"
                  value={clip.name}
                  placeholder={t("content.cut.namePlaceholder")}
                  onChange={(event) => onChange({ ...clip, name: event.currentTarget.value })}
                  onFocus={() => onSelect(clip.id)}
                />
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t("content.cut.remove")}
                  title={t("content.cut.remove")}
                  disabled={clips.length <= 1}
                  onClick={(event) => {
                    event.stopPropagation();
                    onRemove(clip.id);
                  }}
                >
                  <Trash2 size={15} />
                </button>
              </div>
              {selected && (
                <div className="clip-row-times">
                  {(["start", "end"] as const).map((edge) => (
                    <label key={edge} className="clip-time">
                      <span className="form-label">{edge === "start" ? t("content.cut.start") : t("content.cut.end")}</span>
                      <input
                        className="text-field"
                        value={clip[edge]}
                        placeholder={t("content.cut.timePlaceholder")}
                        onChange={(event) => onChange({ ...clip, [edge]: event.currentTarget.value })}
                      />
                      <button type="button" className="button button-small" disabled={!onMark} onClick={() => onMark?.(edge)}>
                        <Flag size={13} />
                        {edge === "start" ? t("content.cut.markStart") : t("content.cut.markEnd")}
                      </button>
                    </label>
                  ))}
                  {problem !== null && <p className="field-error">{t(problem)}</p>}
                  {range && (
                    <p className="clip-duration">
                      {t("content.cut.duration")} <strong>{fmtTime(range.end - range.start)}</strong>
                    </p>
                  )}
                </div>
              )}
            </div>
          );
        })}
      </div>
    </section>
  );
}
