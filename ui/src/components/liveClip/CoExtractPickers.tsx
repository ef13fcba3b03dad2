// "Extrair junto": the pickers of the other live recordings or finished
// videos cut along with the panel's item, and the button that opens them.
import { Check, Layers } from "lucide-react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { filterVods, liveCandidates, liveChosenCount, toggled, vodCandidates, type VodTab } from "../../domains/liveClip/coExtract";
import { isLiveRecording } from "../../domains/liveClip/plan";
import type { Folder } from "../../domains/folders/model";
import { itemThumbnailUrl, type LibraryItem } from "../../domains/library/model";
import { channelKeyFromUrl, channelKeyLabel } from "../../domains/recording/channelKeys";
import { formatDateShort, formatDuration } from "../../lib/format";
import { Modal } from "../Modal";

interface PickerBase {
  open: boolean;
  onOpenChange(open: boolean): void;
  selfId: string;
  items: readonly LibraryItem[];
  contentPath: string;
  folders: readonly Folder[] | null;
  chosen: readonly string[];
  onChange(ids: string[]): void;
}

function Thumb({ item, contentPath, folders }: { item: LibraryItem; contentPath: string; folders: readonly Folder[] | null }) {
  const url = itemThumbnailUrl(item, contentPath, folders);
  return url ? <img className="co-extract-thumb" src={url} alt="" /> : <span className="co-extract-thumb" />;
}

const channelName = (item: LibraryItem) => {
  const key = channelKeyFromUrl(item.sourceUrl ?? "");
  return key ? channelKeyLabel(key).channel : item.title;
};

/** Where a row of a long list sits: drawn only while near the view. */
interface RowPlace {
  index: number;
  top: number;
  measure(node: Element | null): void;
}

/** One row of a picker: a toggle with its tick, thumbnail and title, then the picker's own columns. */
function PickRow({ item, picked, onToggle, contentPath, folders, children, place }: Pick<PickerBase, "contentPath" | "folders"> & {
  item: LibraryItem;
  picked: boolean;
  onToggle: () => void;
  children: ReactNode;
  place?: RowPlace;
}) {
  return (
    <li ref={place?.measure} data-index={place?.index} style={place ? { position: "absolute", left: 0, right: 0, top: place.top } : undefined}>
      <button type="button" className={`co-extract-row${picked ? " selected" : ""}`} aria-pressed={picked} onClick={onToggle}>
        <span className="co-extract-tick">{picked && <Check size={14} />}</span>
        <Thumb item={item} contentPath={contentPath} folders={folders} />
        <span className="co-extract-title">{item.title}</span>
        {children}
      </button>
    </li>
  );
}

/** From this many rows a picker's list draws only the rows in view. */
export const VIRTUAL_ROWS_FROM = 40;

/** A picker's rows; a long list (a big library) draws only the rows near the view. */
function RowList<T>({ rows, row }: { rows: readonly T[]; row(entry: T, place?: RowPlace): ReactNode }) {
  const scroller = useRef<HTMLDivElement | null>(null);
  const long = rows.length >= VIRTUAL_ROWS_FROM;
  const virtual = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => 50, overscan: 8, enabled: long });
  if (!long) return <ul className="co-extract-list">{rows.map((entry) => row(entry))}</ul>;
  return (
    <div ref={scroller} className="co-extract-list" data-testid="co-extract-scroll">
      <ul className="co-extract-virtual" style={{ height: virtual.getTotalSize() }}>
        {virtual.getVirtualItems().map((at) => row(rows[at.index]!, { index: at.index, top: at.start, measure: virtual.measureElement }))}
      </ul>
    </div>
  );
}

export function CoExtractLivePicker({ open, onOpenChange, selfId, items, contentPath, folders, chosen, onChange }: PickerBase) {
  const { t } = useTranslation();
  const rows = liveCandidates(items, selfId, chosen);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("coExtract.title")} description={t("coExtract.description")} testId="co-extract-live">
      {rows.length === 0 ? (
        <p className="muted">{t("coExtract.empty")}</p>
      ) : (
        <RowList
          rows={rows}
          row={(item, place) => {
            const picked = chosen.includes(item.id);
            const live = isLiveRecording(item);
            return (
              <PickRow key={item.id} item={item} picked={picked} onToggle={() => onChange(toggled(chosen, item.id))} contentPath={contentPath} folders={folders} place={place}>
                  <span className="muted small">{channelName(item)}</span>
                  {live ? <span className="badge live">{t("coExtract.live")}</span> : <span className="badge" title={t("coExtract.offReason")}>{t("coExtract.off")}</span>}
              </PickRow>
            );
          }}
        />
      )}
      <p className="modal-note" data-testid="co-extract-summary">
        {t("coExtract.summary", { count: liveChosenCount(items, chosen) })}
      </p>
    </Modal>
  );
}

export function CoExtractVodPicker({ open, onOpenChange, selfId, items, contentPath, folders, chosen, onChange }: PickerBase) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<VodTab>("all");
  const [search, setSearch] = useState("");
  const candidates = useMemo(() => vodCandidates(items, selfId), [items, selfId]);
  const rows = filterVods(candidates, tab, search);
  const hidden = chosen.filter((id) => candidates.some((candidate) => candidate.item.id === id) && !rows.some((row) => row.item.id === id)).length;
  const count = (which: VodTab) => filterVods(candidates, which, "").length;
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("coExtract.vodTitle")} description={t("coExtract.vodDescription")} className="modal-wide" testId="co-extract-vod">
      {candidates.length > 1 && (
        <div className="co-extract-filters">
          <div className="segmented" role="tablist">
            {(["all", "vod", "download"] as const).map((which) => (
              <button key={which} type="button" role="tab" aria-selected={tab === which} className={tab === which ? "active" : ""} onClick={() => setTab(which)}>
                {t(`coExtract.origin.${which}`)} ({count(which)})
              </button>
            ))}
          </div>
          <input className="text-field" placeholder={t("coExtract.vodSearchPlaceholder")} value={search} onChange={(event) => setSearch(event.target.value)} />
        </div>
      )}
      {candidates.length === 0 ? (
        <p className="muted">{t("coExtract.vodEmpty")}</p>
      ) : rows.length === 0 ? (
        <p className="muted">{t("coExtract.vodNoMatch")}</p>
      ) : (
        <RowList
          rows={rows}
          row={({ item, origin }, place) => {
            const picked = chosen.includes(item.id);
            return (
              <PickRow key={item.id} item={item} picked={picked} onToggle={() => onChange(toggled(chosen, item.id))} contentPath={contentPath} folders={folders} place={place}>
                  <span className="badge">{t(`coExtract.originRow.${origin}`)}</span>
                  <span className="muted small">{formatDateShort(item.date)}</span>
                  <span className="muted small">{typeof item.durationSeconds === "number" ? formatDuration(item.durationSeconds) : ""}</span>
              </PickRow>
            );
          }}
        />
      )}
      <p className="modal-note" data-testid="co-extract-summary">
        {t("coExtract.vodSummary", { count: chosen.length })}
      </p>
      {hidden > 0 && (
        <p className="modal-note">
          {t("coExtract.vodHiddenSelected", { count: hidden })}{" "}
          <button
            type="button"
            className="link-button"
            onClick={() => {
              setTab("all");
              setSearch("");
            }}
          >
            {t("coExtract.vodShowAll")}
          </button>
        </p>
      )}
      <p className="modal-note">{t("coExtract.vodNote")}</p>
    </Modal>
  );
}

/** The panel's "Extrair junto" button with what is chosen. */
export function CoExtractButton({ vod, count, onClick }: { vod: boolean; count: number; onClick(): void }) {
  const { t } = useTranslation();
  const hint = count > 0 ? t(vod ? "coExtract.vodButtonSelected" : "coExtract.buttonSelected", { count }) : t(vod ? "coExtract.vodButtonHint" : "coExtract.buttonHint");
  return (
    <button type="button" className="button small" title={hint} onClick={onClick} data-testid="co-extract-button">
      <Layers size={14} /> {t("coExtract.button")}
      {count > 0 && <span className="badge">{t("coExtract.plusCount", { count })}</span>}
      <span className="muted small">{hint}</span>
    </button>
  );
}
