// The highlights of every recording with chat, waiting to be checked: in a
// dialog of the main window or in the moments pop-out window.
import { Check, ExternalLink, MessageSquareOff } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Folder } from "../../domains/folders/model";
import { itemFileUrl, type LibraryItem } from "../../domains/library/model";
import { clock, listUnseen, markSeen, needsHours, readChatWindow, type DetectedMoment } from "../../domains/moments/api";
import { toggleChannel } from "../../domains/moments/browser";
import { Modal } from "../Modal";
import { MomentsTab } from "./MomentsTab";

export interface GlobalItem {
  id: string;
  title: string;
  channel: string | null;
  playUrl: string | null;
  vodDuration: number | null;
}

// Per item object: a change of the list hands unchanged items on as the same objects, so only the
// changed ones are made anew (their file address is not cheap).
const globalItems = new WeakMap<LibraryItem, { contentPath: string; folders: readonly Folder[] | null; item: GlobalItem }>();

function globalItemOf(item: LibraryItem, contentPath: string, folders: readonly Folder[] | null): GlobalItem {
  const kept = globalItems.get(item);
  if (kept && kept.contentPath === contentPath && kept.folders === folders) return kept.item;
  const made: GlobalItem = {
    id: item.id,
    title: item.title,
    channel: item.chatChannels?.[0] ?? null,
    playUrl: itemFileUrl(item, contentPath, folders),
    vodDuration: item.status === "complete" && typeof item.durationSeconds === "number" ? item.durationSeconds : null,
  };
  globalItems.set(item, { contentPath, folders, item: made });
  return made;
}

export function globalItemsOf(items: readonly LibraryItem[] | null, contentPath: string, folders: readonly Folder[] | null): GlobalItem[] {
  return (items ?? [])
    .filter((item) => item.type === "recording" && (item.chatChannels?.length ?? 0) > 0)
    .map((item) => globalItemOf(item, contentPath, folders));
}

export const GLOBAL_RELOAD_MS = 20_000;

/** New moments join the end of the list; the ones already there stay, seen or not. */
export function mergeMoments(current: readonly DetectedMoment[] | null, loaded: readonly DetectedMoment[]): DetectedMoment[] {
  const sorted = [...loaded].sort((a, b) => a.from - b.from);
  if (current === null) return sorted;
  const known = new Set(current.map((moment) => moment.id));
  const added = sorted.filter((moment) => !known.has(moment.id));
  return added.length === 0 ? [...current] : [...current, ...added];
}

export interface GlobalMomentsContentProps {
  items: readonly GlobalItem[];
  onGoTo(item: GlobalItem, seconds: number): void;
  onExtract(item: GlobalItem, name: string, from: number, to: number, folderId: string | null): Promise<string | null>;
  onEditClip(clipId: string): void;
  onClose?: () => void;
  onPopout?: () => void;
}

export function GlobalMomentsContent({ items, onGoTo, onExtract, onEditClip, onClose, onPopout }: GlobalMomentsContentProps) {
  const { t } = useTranslation();
  const [moments, setMoments] = useState<DetectedMoment[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [chosen, setChosen] = useState<ReadonlySet<string> | null>(null);
  const [filterOpen, setFilterOpen] = useState(false);
  const [hideSeen, setHideSeen] = useState(true);
  const [seenNow, setSeenNow] = useState<ReadonlySet<string>>(new Set());
  const ids = useMemo(() => items.map((item) => item.id).sort().join("\n"), [items]);
  const byId = useMemo(() => new Map(items.map((item) => [item.id, item])), [items]);

  useEffect(() => {
    const list = ids === "" ? [] : ids.split("\n");
    let active = true;
    const load = () =>
      listUnseen(list).then((loaded) => {
        if (!active) return;
        setMoments((current) => mergeMoments(current, loaded));
        setLoading(false);
      });
    void load();
    const timer = setInterval(() => void load(), GLOBAL_RELOAD_MS);
    return () => {
      active = false;
      clearInterval(timer);
    };
  }, [ids]);

  const list = useMemo(() => (moments ?? []).map((moment) => (seenNow.has(moment.id) ? { ...moment, seen: true } : moment)), [moments, seenNow]);
  const channelOf = (moment: DetectedMoment) => (moment.itemId ? (byId.get(moment.itemId)?.channel ?? null) : null);
  const channels = useMemo(() => {
    const counts = new Map<string, number>();
    for (const moment of list) {
      const channel = moment.itemId ? byId.get(moment.itemId)?.channel : null;
      if (channel) counts.set(channel, (counts.get(channel) ?? 0) + 1);
    }
    return [...counts].sort(([a], [b]) => a.localeCompare(b));
  }, [list, byId]);
  const channelKeys = channels.map(([key]) => key);
  const filtered = chosen === null ? list : list.filter((moment) => chosen.has(channelOf(moment) ?? ""));
  const unseenOutside = chosen !== null && list.some((moment) => !moment.seen && !chosen.has(channelOf(moment) ?? ""));
  const withHours = needsHours(list);

  const seen = (momentIds: string[]) => {
    setSeenNow((current) => new Set([...current, ...momentIds]));
    const groups = new Map<string, string[]>();
    for (const moment of list) {
      if (!momentIds.includes(moment.id) || !moment.itemId) continue;
      groups.set(moment.itemId, [...(groups.get(moment.itemId) ?? []), moment.id]);
    }
    for (const [itemId, group] of groups) void markSeen(itemId, group);
  };

  const empty =
    unseenOutside
      ? { title: t("globalMoments.filteredTitle"), hint: t("globalMoments.filteredHint"), action: { label: t("globalMoments.showAll"), onClick: () => setChosen(null) } }
      : items.length === 0
        ? { icon: <MessageSquareOff size={28} />, title: t("globalMoments.noItemsTitle"), hint: t("globalMoments.noItemsHint") }
        : { icon: <Check size={28} />, title: t("globalMoments.doneTitle"), hint: t("globalMoments.doneHint") };

  return (
    <div className="global-moments" data-testid="global-moments">
      <header className="global-moments-head">
        <div>
          <h2>{t("globalMoments.title")}</h2>
          <p className="muted small" data-testid="global-moments-subtitle">
            {t("globalMoments.subtitle", { count: list.length })}
          </p>
        </div>
        {onPopout && (
          <button type="button" className="button small" onClick={onPopout}>
            <ExternalLink size={14} /> {t("globalMoments.popout")}
          </button>
        )}
      </header>
      {loading && list.length === 0 ? (
        <p className="muted">{t("globalMoments.loading")}</p>
      ) : (
        <MomentsTab
          moments={filtered}
          resolve={(moment) => {
            const item = moment.itemId ? byId.get(moment.itemId) : undefined;
            return { itemId: moment.itemId ?? "", playUrl: item?.playUrl ?? null, title: item?.title ?? "", channelKey: item?.channel ?? null };
          }}
          withHours={withHours}
          clock={clock}
          onSeen={seen}
          onGoTo={(moment, seconds) => {
            const item = moment.itemId ? byId.get(moment.itemId) : undefined;
            if (!item) return;
            onClose?.();
            onGoTo(item, seconds);
          }}
          onExtract={async (moment, name, folderId) => {
            const item = moment.itemId ? byId.get(moment.itemId) : undefined;
            return item ? onExtract(item, name, moment.from, moment.to, folderId) : null;
          }}
          onEditClip={(clipId) => {
            onClose?.();
            onEditClip(clipId);
          }}
          empty={empty}
          hideSeen={hideSeen}
          onHideSeen={setHideSeen}
          {...(channels.length > 1 ? { filter: { label: t("globalMoments.filterTitle"), active: chosen !== null, onOpen: () => setFilterOpen(true) } } : {})}
          chatWindow={readChatWindow}
        />
      )}
      <Modal open={filterOpen} onOpenChange={setFilterOpen} title={t("globalMoments.filterTitle")} description={t("globalMoments.filterDescription")} testId="moments-filter">
        <ul className="choice-list">
          {channels.map(([key, count]) => {
            const on = chosen === null || chosen.has(key);
            return (
              <li key={key}>
                <button type="button" className={`choice${on ? " active" : ""}`} aria-pressed={on} onClick={() => setChosen(toggleChannel(chosen, key, channelKeys))}>
                  {on && <Check size={14} />} <strong>{key}</strong> <span className="muted">{count}</span>
                </button>
              </li>
            );
          })}
        </ul>
        <div className="modal-actions">
          <button type="button" className="button" disabled={chosen === null} onClick={() => setChosen(null)}>
            {t("globalMoments.showAll")}
          </button>
        </div>
      </Modal>
    </div>
  );
}

export interface GlobalMomentsModalProps extends Omit<GlobalMomentsContentProps, "onClose" | "onPopout"> {
  open: boolean;
  onOpenChange(open: boolean): void;
  onPopout?: () => void;
}

export function GlobalMomentsModal({ open, onOpenChange, onPopout, ...content }: GlobalMomentsModalProps) {
  const { t } = useTranslation();
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("globalMoments.title")} className="modal-wide" testId="global-moments-dialog">
      {open && <GlobalMomentsContent {...content} onClose={() => onOpenChange(false)} {...(onPopout ? { onPopout } : {})} />}
    </Modal>
  );
}
