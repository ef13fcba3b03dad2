// The caption's style controls and its designs.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import { deleteCaptionDesign, designNameTaken, filterDesigns, listCaptionDesigns, type CaptionDesign } from "../../domains/captions/designs";
import { CHUNK_OPTIONS, FONT_SIZE_MAX, FONT_SIZE_MIN } from "../../domains/captions/style";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";

/** A colour field that commits a moment after the last change, or on leaving it. */
function ColorField({ label, value, onCommit }: { label: string; value: string; onCommit: (value: string) => void }) {
  const [draft, setDraft] = useState(value);
  // The parent re-renders while the video plays: the pending commit must not restart each time.
  const commitRef = useRef(onCommit);
  commitRef.current = onCommit;
  useEffect(() => setDraft(value), [value]);
  useEffect(() => {
    if (draft === value) return;
    const timer = setTimeout(() => commitRef.current(draft), 300);
    return () => clearTimeout(timer);
  }, [draft, value]);
  return (
    <label>
      {label}
      <input type="color" value={draft} onChange={(e) => setDraft(e.target.value)} onBlur={() => draft !== value && onCommit(draft)} />
    </label>
  );
}

export function CaptionStyleControls({ editor }: { editor: CaptionEditor }) {
  const { t } = useTranslation();
  const { style, setStyle } = editor;
  const check = (key: "highlight" | "bold" | "italic" | "uppercase" | "karaoke", label: string) => (
    <label>
      <input type="checkbox" checked={style[key]} onChange={(e) => setStyle({ [key]: e.target.checked })} /> {label}
    </label>
  );
  return (
    <div className="caption-style" data-testid="caption-style">
      <label>
        {t("caption.style.wordsPerChunk")}
        <select value={style.wordsPerChunk} onChange={(e) => setStyle({ wordsPerChunk: Number(e.target.value) })} data-testid="caption-words">
          {CHUNK_OPTIONS.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("caption.style.lines")}
        <select value={style.maxLines} onChange={(e) => setStyle({ maxLines: Number(e.target.value) })}>
          {[1, 2, 3].map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("caption.style.size")}
        <input
          type="number"
          min={FONT_SIZE_MIN}
          max={FONT_SIZE_MAX}
          step={2}
          value={style.fontSize}
          onChange={(e) => {
            const size = Number(e.target.value);
            if (Number.isFinite(size)) setStyle({ fontSize: Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, Math.round(size / 2) * 2)) });
          }}
        />
      </label>
      <ColorField label={t("caption.style.color")} value={style.captionColor} onCommit={(captionColor) => setStyle({ captionColor })} />
      {check("highlight", t("caption.style.highlight"))}
      <ColorField label={t("caption.style.highlightColor")} value={style.highlightColor} onCommit={(highlightColor) => setStyle({ highlightColor })} />
      {check("bold", t("caption.style.bold"))}
      {check("italic", t("caption.style.italic"))}
      {check("uppercase", t("caption.style.uppercase"))}
      <label>
        {t("caption.style.border")}
        <input type="range" min={0} max={60} value={style.borderWidth} onChange={(e) => setStyle({ borderWidth: Number(e.target.value) })} />
      </label>
      <ColorField label={t("caption.style.borderColor")} value={style.borderColor} onCommit={(borderColor) => setStyle({ borderColor })} />
      {check("karaoke", t("caption.style.karaoke"))}
    </div>
  );
}

export function CaptionSaveDesignDialog({ editor, open, onOpenChange }: { editor: CaptionEditor; open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [designs, setDesigns] = useState<CaptionDesign[]>([]);
  useEffect(() => {
    if (open) listCaptionDesigns().then(setDesigns, () => setDesigns([]));
  }, [open]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("caption.style.saveDesign")} testId="caption-save-design">
      <label>
        {t("caption.style.designName")}
        <input value={name} onChange={(e) => setName(e.target.value)} data-testid="caption-design-name" />
      </label>
      {designNameTaken(designs, name) && <p className="hint">{t("caption.style.designReplaces")}</p>}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("caption.style.cancel")}
        </button>
        <button
          type="button"
          className="button primary"
          disabled={name.trim() === ""}
          onClick={() =>
            editor.saveDesign(name).then(
              () => onOpenChange(false),
              (error: unknown) => toast.error(errorText(error)),
            )
          }
        >
          {t("caption.style.save")}
        </button>
      </div>
    </Modal>
  );
}

export function CaptionDesignsDialog({ editor, open, onOpenChange }: { editor: CaptionEditor; open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [designs, setDesigns] = useState<CaptionDesign[]>([]);
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<CaptionDesign | null>(null);
  const reload = () => listCaptionDesigns().then(setDesigns, (error: unknown) => toast.error(errorText(error)));
  useEffect(() => {
    if (open) void reload();
  }, [open]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("caption.style.designs")} testId="caption-designs">
      <input placeholder={t("caption.style.search")} value={search} onChange={(e) => setSearch(e.target.value)} />
      <ul className="caption-design-list">
        {filterDesigns(designs, search).map((design) => (
          <li key={design.id}>
            <span>{design.name}</span>
            <button
              type="button"
              className="button"
              onClick={() => {
                editor.applyDesign(design);
                onOpenChange(false);
              }}
            >
              {t("caption.style.apply")}
            </button>
            <button
              type="button"
              className="button danger"
              onClick={() => {
                setDeleting(design);
              }}
            >
              {t("caption.style.delete")}
            </button>
          </li>
        ))}
      </ul>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(keep) => !keep && setDeleting(null)}
        title={`${t("caption.style.delete")}: ${deleting?.name ?? ""}`}
        description={t("caption.style.deleteDescription")}
        confirmLabel={t("caption.style.delete")}
        onConfirm={() => deleting && void deleteCaptionDesign(deleting.id).then(reload, (error: unknown) => toast.error(errorText(error)))}
      />
    </Modal>
  );
}
