// The panel's highlights: the detect switch of the recording's first chat
// channel and the dialog that walks its detected moments.
import { Star } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ChatRecord } from "../../domains/chat/record";
import { clock, getDetect, listMoments, markSeen, needsHours, setDetect, type DetectedMoment } from "../../domains/moments/api";
import { useMomentCounts } from "../../domains/moments/hooks";
import { listen } from "../../core/bridge";
import { Modal } from "../Modal";
import { MomentsTab } from "../moments/MomentsTab";

export interface PanelHighlightsProps {
  itemId: string;
  title: string;
  channel: string;
  playUrl: string | null;
  vod: boolean;
  duration: number;
  open: boolean;
  onOpenChange(open: boolean): void;
  onGoTo(seconds: number): void;
  onExtract(from: number, to: number, name: string, folderId: string | null): Promise<string | null>;
  onEditClip(clipId: string): void;
  chatExcerpt(from: number, to: number): Promise<ChatRecord[]>;
}

/** The moments of one item, reloaded when the core says they changed. */
function useItemMoments(itemId: string, active: boolean): DetectedMoment[] | null {
  const [moments, setMoments] = useState<DetectedMoment[] | null>(null);
  useEffect(() => {
    if (!active) return;
    let live = true;
    const load = () => void listMoments(itemId).then((list) => live && setMoments([...list].sort((a, b) => a.from - b.from)));
    const names = (named: string | null | undefined) => named === null || named === undefined || named === itemId;
    const stopMoments = listen<string | null>("chat-moments://changed", (named) => names(named) && load());
    const stopPulse = listen<string | null>("chat-pulse://ready", (named) => names(named) && load());
    load();
    return () => {
      live = false;
      stopMoments();
      stopPulse();
    };
  }, [itemId, active]);
  return moments;
}

export function PanelHighlights(props: PanelHighlightsProps) {
  const { itemId, title, channel, vod, duration, open, onOpenChange } = props;
  const { t } = useTranslation();
  const [detect, setDetectState] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    setDetectState(null);
    void getDetect(channel).then((on) => live && setDetectState(on));
    return () => {
      live = false;
    };
  }, [channel]);
  const counts = useMomentCounts([itemId]);
  const unseen = (counts.get(itemId)?.unseen ?? 0) > 0;
  const moments = useItemMoments(itemId, open);
  const [seenNow, setSeenNow] = useState<ReadonlySet<string>>(new Set());
  const list = (moments ?? []).map((moment) => (seenNow.has(moment.id) ? { ...moment, seen: true } : moment));

  // One reader for the browser's chat, whatever the panel's redraws.
  const excerpt = useRef(props.chatExcerpt);
  excerpt.current = props.chatExcerpt;
  const chatWindow = useCallback((_item: string, from: number, to: number) => excerpt.current(from, to), []);

  const toggle = (on: boolean) => {
    setDetectState(on);
    void setDetect(channel, on);
    if (!on) onOpenChange(false);
  };
  const seen = (ids: string[]) => {
    const fresh = ids.filter((id) => !list.find((moment) => moment.id === id)?.seen);
    if (fresh.length === 0) return;
    setSeenNow((current) => new Set([...current, ...fresh]));
    void markSeen(itemId, fresh);
  };

  return (
    <div className="live-clip-highlights" data-testid="live-clip-highlights">
      <label className="switch-row">
        <span>{t("liveClip.detect")}</span>
        {detect === null ? (
          <span className="muted small" data-testid="detect-loading">
            …
          </span>
        ) : (
          <input type="checkbox" role="switch" aria-label={t("liveClip.detect")} checked={detect} onChange={(event) => toggle(event.target.checked)} />
        )}
      </label>
      {detect === true ? (
        <button type="button" className="button small" onClick={() => onOpenChange(true)}>
          <Star size={14} /> {t("liveClip.viewHighlights")}
          {unseen && <span className="dot" data-testid="highlights-unseen" aria-hidden="true" />}
        </button>
      ) : detect === false ? (
        <p className="muted small">{t("liveClip.detectHint")}</p>
      ) : null}
      <Modal
        open={open}
        onOpenChange={onOpenChange}
        title={t("liveClip.highlightsTitle")}
        description={t("liveClip.highlightsSubtitle", { name: title })}
        className="modal-wide live-clip-highlights-dialog"
        testId="live-clip-highlights-dialog"
      >
        {moments === null ? (
          <p className="muted">…</p>
        ) : (
          <MomentsTab
            moments={list}
            resolve={() => ({ itemId, playUrl: props.playUrl, title, channelKey: channel })}
            withHours={needsHours(list, duration)}
            clock={clock}
            onSeen={seen}
            onGoTo={(_moment, seconds) => {
              props.onGoTo(seconds);
              onOpenChange(false);
            }}
            onExtract={(moment, name, folderId) => props.onExtract(moment.from, moment.to, name, folderId)}
            onEditClip={(clipId) => {
              onOpenChange(false);
              props.onEditClip(clipId);
            }}
            empty={{ title: t("chatMoments.emptyTitle"), hint: vod ? t("chatMoments.emptyHint") : t("liveClip.highlightsSearching") }}
            chatWindow={chatWindow}
          />
        )}
      </Modal>
    </div>
  );
}
