// Cutting clips out of a recording while it records (or from its finished
// playlist): the player, the clips, the chat in step and "Extrair".
import { MessageSquare, Plus, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invoke } from "../../core/bridge";
import { markClipEdge, removeClip, type Clip } from "../../domains/clips/model";
import type { ChatRecord } from "../../domains/chat/record";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import { useLibrary } from "../../domains/library/hooks";
import { loadChatDelay, RecordTaker, saveChatDelay, shownChatRecords, sortedByTime, typedChatDelay, LIVE_RECORD_CAP } from "../../domains/liveClip/chat";
import { addedClip, clampSeek, liveEdgeRange, openingClip } from "../../domains/liveClip/clips";
import { useKickChatStatus, useLiveChatFeed } from "../../domains/liveClip/hooks";
import { buildCutPlan, extractCuts, extractionGuard, extractionTargets, joinGroups, livingCuts, panelClipCheck, seamSecondsOf, profileSeam, type CutTarget } from "../../domains/liveClip/plan";
import { useExtractMemory } from "../../domains/liveClip/memory";
import { keepOverrides } from "../../domains/automations/handOver";
import { persistBatch, saveJoinBatches } from "../../domains/automations/batches";
import { reviewCards } from "../../domains/automations/registry";
import { readAnswers } from "../../domains/automations/review";
import { useAutomations } from "../../domains/automations/store";
import type { AutomationProfile } from "../../domains/automations/model";
import { itemFileUrl, itemThumbnailUrl } from "../../domains/library/model";
import { ExtractConfirmDialog, type ExtractChoice, type ExtractTarget } from "../automations/ExtractConfirmDialog";
import { ItemAutomationButtons } from "../automations/ItemAutomationButtons";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";
import { ChatView } from "../moments/ChatView";
import { VideoPlayer } from "../player/VideoPlayer";

export interface LiveClipPanelProps {
  recordingId: string;
  recordingTitle: string;
  playUrl: string | null;
  vodDuration?: number | null;
  initialSeek?: number;
  mounted: boolean;
  onAfterSubmit?: () => void;
  onEditClip?: (clipId: string) => void;
  header?: ReactNode;
  inModal?: boolean;
}

const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));

export function LiveClipPanel({ recordingId, recordingTitle, playUrl, vodDuration, initialSeek, mounted, onAfterSubmit, header }: LiveClipPanelProps) {
  const { t } = useTranslation();
  const library = useLibrary();
  const { folders } = useFolders();
  const vod = typeof vodDuration === "number" && vodDuration > 0;
  const item = library.items?.find((candidate) => candidate.id === recordingId);
  const elapsed = library.recordingProgress.get(recordingId)?.elapsedSeconds ?? 0;
  const duration = vod ? Math.max(vodDuration, 0.5) : Math.max(elapsed, 0.5);
  const [clips, setClips] = useState<Clip[]>(() => [openingClip(vod ? vodDuration : null)]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [touched, setTouched] = useState(vod);
  const [error, setError] = useState<string | null>(null);
  const [extracting, setExtracting] = useState(false);
  const [folderId, setFolderId] = useState<string | null>(null);
  const video = useRef<HTMLVideoElement | null>(null);
  const [current, setCurrent] = useState(0);
  const [playing, setPlaying] = useState(false);
  const furthest = useRef(0);

  // Each opening for a recording starts again.
  useEffect(() => {
    if (!mounted) return;
    const first = openingClip(vod ? vodDuration : null);
    setClips([first]);
    setSelectedId(first.id);
    setTouched(vod);
    setError(null);
    setStored(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mounted, recordingId]);

  // Untouched, the only clip follows the live edge.
  useEffect(() => {
    if (vod || touched || clips.length !== 1) return;
    const range = liveEdgeRange(elapsed);
    if (clips[0]!.start !== range.start || clips[0]!.end !== range.end) setClips([{ ...clips[0]!, ...range }]);
  }, [vod, touched, clips, elapsed]);

  const seek = (seconds: number) => {
    if (video.current) video.current.currentTime = clampSeek(seconds, duration);
  };
  const seeked = useRef(false);
  useEffect(() => {
    if (seeked.current || initialSeek === undefined || duration <= 0.5 || !video.current) return;
    seeked.current = true;
    seek(initialSeek);
  });

  const edit = (next: Clip[]) => {
    setTouched(true);
    setClips(next);
  };
  const addClip = () => {
    const clip = addedClip(duration, current);
    edit([clip, ...clips]);
    setSelectedId(clip.id);
  };
  const mark = (edge: "start" | "end") => {
    const clip = clips.find((candidate) => candidate.id === selectedId);
    if (!clip) return toast.info(t("content.cut.pickClip"));
    edit(clips.map((candidate) => (candidate.id === clip.id ? markClipEdge(candidate, edge, current, duration) : candidate)));
  };

  // Space plays or pauses, arrows jump 5 s, while no field has focus.
  useEffect(() => {
    if (!mounted) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || typing(event.target) || !video.current) return;
      if (event.code === "Space") {
        event.preventDefault();
        if (video.current.paused) void video.current.play();
        else video.current.pause();
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        seek(video.current.currentTime + (event.key === "ArrowLeft" ? -5 : 5));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // Chat: stored records read once when first opened, live ones while open.
  const channels = item?.chatChannels ?? [];
  const [chatOpen, setChatOpen] = useState(false);
  const [chatUsed, setChatUsed] = useState(false);
  const [stored, setStored] = useState<ChatRecord[] | null>(null);
  const [delay, setDelay] = useState(() => loadChatDelay(channels[0]));
  const [replay, setReplay] = useState(true);
  useEffect(() => setDelay(loadChatDelay(channels[0])), [channels[0]]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!chatUsed || stored !== null) return;
    let active = true;
    invoke<unknown>("read_chat_records", { recordingId }).then(
      (answer) => active && setStored(sortedByTime(Array.isArray(answer) ? (answer as ChatRecord[]) : [])),
      () => active && setStored([]),
    );
    return () => {
      active = false;
    };
  }, [chatUsed, stored, recordingId]);
  const elapsedRef = useRef(elapsed);
  elapsedRef.current = elapsed;
  const feed = useLiveChatFeed(channels, () => elapsedRef.current, item?.sourceUrl, !vod && chatUsed);
  const [live, setLive] = useState<ChatRecord[]>([]);
  const taker = useRef(new RecordTaker());
  useEffect(() => {
    taker.current.clear();
    setLive([]);
  }, [recordingId]);
  useEffect(() => {
    (stored ?? []).forEach((record) => taker.current.take(record));
  }, [stored]);
  useEffect(() => {
    const fresh = feed.filter((record) => taker.current.take(record));
    if (fresh.length === 0) return;
    setLive((list) => {
      const next = [...list, ...fresh];
      return next.length > LIVE_RECORD_CAP ? next.slice(next.length - LIVE_RECORD_CAP) : next;
    });
  }, [feed]);
  const trouble = useKickChatStatus(channels);
  const shown = useMemo(
    () =>
      shownChatRecords(
        { stored: stored ?? [], live },
        vod ? { vod: true, replay, delay, current } : { vod: false, position: { playing, current, furthest: furthest.current, duration } },
      ),
    [stored, live, vod, replay, delay, current, playing, duration],
  );

  // The extraction profile: the item's, unless "Extrair sem automação" cleared it in this panel.
  const { profiles } = useAutomations();
  const [profileCleared, setProfileCleared] = useState(false);
  useEffect(() => setProfileCleared(false), [recordingId]);
  const profileId = profileCleared ? null : (item?.automation?.extract ?? null);
  const profile = profiles.find((candidate) => candidate.id === profileId) ?? null;
  const { memory, remember } = useExtractMemory(recordingId);
  const [dialog, setDialog] = useState<{ targets: ExtractTarget[]; keepOpen: boolean } | null>(null);

  const targetsNow = (): CutTarget[] =>
    extractionTargets({
      item, recordingId, title: recordingTitle, finished: vod, duration,
      elapsedOf: (id) => library.recordingProgress.get(id)?.elapsedSeconds ?? 0,
      items: library.items ?? [], vodIds: [],
    });

  const extract = (event: MouseEvent) => {
    const keepOpen = event.shiftKey || !onAfterSubmit;
    const problem = extractionGuard(clips, panelClipCheck(t), { rangeRequired: t("liveClip.errors.rangeRequired"), clipLabel: (n) => t("content.cut.clipLabel", { n }) });
    if (problem) return setError(problem);
    setError(null);
    const targets = targetsNow();
    const living = livingCuts(buildCutPlan(clips, targets, recordingId, vod));
    if (profile && living.length > 0 && (reviewCards(profile).length > 0 || living.length > 1)) {
      const byId = new Map((library.items ?? []).map((entry) => [entry.id, entry]));
      setDialog({
        keepOpen,
        targets: targets.map((target) => {
          const source = byId.get(target.id);
          const src = target.id === recordingId ? playUrl : source ? itemFileUrl(source, library.contentPath, folders) : null;
          return { ...target, src, thumbnail: source ? itemThumbnailUrl(source, library.contentPath, folders) : null, width: source?.width ?? null, height: source?.height ?? null };
        }),
      });
      return;
    }
    void runExtraction(clips, profile, null, keepOpen);
  };

  const runExtraction = async (given: Clip[], chosen: AutomationProfile | null, choice: ExtractChoice | null, keepOpen: boolean) => {
    setExtracting(true);
    const targets = targetsNow();
    const plan = buildCutPlan(given, targets, recordingId, vod, choice?.cutWindows);
    const mode = choice?.mode ?? "separate";
    const groups = mode === "join" ? joinGroups(livingCuts(plan), choice?.grouping ?? "all", choice?.order) : [];
    const batchIds = new Map(chosen ? groups.map((group) => [group.targetId, crypto.randomUUID()]) : []);
    const batchOf = new Map(groups.flatMap((group) => group.cuts.map((cut) => [cut.id, batchIds.get(group.targetId) ?? null] as const)));
    let outcome: Awaited<ReturnType<typeof extractCuts>> | null = null;
    let failure: string | null = null;
    try {
      const chosenIds = vod ? [] : (item?.coExtractIds ?? []);
      outcome = await extractCuts(plan, chosenIds, (call) => library.extractLiveClip(call.recordingId, call.title, call.startSeconds, call.endSeconds, call.targetDuration), (cut, clipId) => {
        registerEditorPlacement(clipId, folderId);
        if (!chosen) return;
        const answers = choice?.perCut[cut.id];
        const given = answers && Object.keys(answers).length > 0 ? answers : null;
        if (given) keepOverrides(clipId, given);
        library.setItemAutomation(clipId, null, chosen.id, given, batchOf.get(cut.id) ?? null).catch((error: unknown) => console.error("set_item_automation failed", error));
      });
      failure = outcome.failure;
      if (outcome.failure !== null) {
        setError(outcome.failure);
        toast.error(t("liveClip.errorTitle"), { description: outcome.failure });
        return;
      }
      const primary = plan.filter((cut) => cut.primary && !cut.skipped);
      const notes = [
        outcome.coStarted > 0 ? t("coExtract.noteExtracted", { count: outcome.coStarted }) : null,
        outcome.skipped > 0 ? t("coExtract.noteSkipped", { count: outcome.skipped }) : null,
        outcome.coFailed > 0 ? t("coExtract.noteFailed", { count: outcome.coFailed }) : null,
      ].filter((note): note is string => note !== null);
      const lead = primary.length === 1 ? t("liveClip.successDescription", { name: primary[0]!.name }) : t("liveClip.successManyDescription", { count: primary.length });
      toast.success(t("liveClip.successTitle"), { description: [lead, ...notes].join(" · ") });
      if (keepOpen) {
        const first = given[0];
        const reset = vod && first && first.start && first.end ? { ...openingClip(null), start: first.start, end: first.end } : openingClip(vod ? vodDuration : null);
        setClips([reset]);
        setSelectedId(reset.id);
        setTouched(vod);
      } else onAfterSubmit?.();
    } catch (error) {
      failure = String(error);
      setError(failure);
      toast.error(t("liveClip.errorTitle"), { description: failure });
    } finally {
      if (chosen && choice) {
        saveJoinBatches(
          { mode, groups, batchIds, clips: outcome?.clips ?? new Map(), profile: chosen, folderId, seam: profileSeam(chosen), perGroup: choice.perGroup, failure, now: Date.now() },
          persistBatch,
        );
      }
      setExtracting(false);
    }
  };

  const selected = clips.find((clip) => clip.id === selectedId);
  return (
    <div className="live-clip-panel" data-testid="live-clip-panel">
      {header}
      <div className="live-clip-columns">
        <div className="live-clip-player">
          {playUrl ? (
            <VideoPlayer
              src={playUrl}
              itemId={recordingId}
              live={!vod}
              onVideoElement={(element) => {
                video.current = element;
                if (element) {
                  element.onplay = () => setPlaying(true);
                  element.onpause = () => setPlaying(false);
                }
              }}
              onTimeChange={(seconds) => {
                setCurrent(seconds);
                furthest.current = Math.max(furthest.current, seconds);
              }}
            />
          ) : null}
        </div>
        <div className="live-clip-clips">
          <div className="live-clip-clips-head">
            <strong>
              {t("content.cut.clips")} ({clips.length})
            </strong>
            <button type="button" className="button small" onClick={addClip}>
              <Plus size={14} /> {t("liveClip.addClip")}
            </button>
            {channels.length > 0 && (
              <button type="button" className={`button small${chatOpen ? " active" : ""}`} onClick={() => { setChatOpen(!chatOpen); setChatUsed(true); }}>
                <MessageSquare size={14} /> {t("liveClip.viewChat")}
              </button>
            )}
          </div>
          <ol className="live-clip-list">
            {clips.map((clip, index) => (
              <li key={clip.id} data-testid="live-clip" className={clip.id === selectedId ? "selected" : ""} onClick={() => setSelectedId(clip.id)}>
                <span className="badge">{index + 1}</span>
                <input aria-label={t("content.cut.namePlaceholder")} value={clip.name} onChange={(event) => edit(clips.map((c) => (c.id === clip.id ? { ...c, name: event.target.value } : c)))} />
                <input aria-label={t("content.cut.start")} placeholder={t("content.cut.timePlaceholder")} value={clip.start} onChange={(event) => edit(clips.map((c) => (c.id === clip.id ? { ...c, start: event.target.value } : c)))} />
                <input aria-label={t("content.cut.end")} placeholder={t("content.cut.timePlaceholder")} value={clip.end} onChange={(event) => edit(clips.map((c) => (c.id === clip.id ? { ...c, end: event.target.value } : c)))} />
                <button type="button" className="icon-button" title={t("content.cut.remove")} disabled={clips.length <= 1} onClick={(event) => { event.stopPropagation(); const next = removeClip(clips, clip.id); edit(next.clips); setSelectedId(next.selectedId); }}>
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ol>
          {selected && (
            <div className="live-clip-marks">
              <button type="button" className="button small" onClick={() => mark("start")}>{t("content.cut.markStart")}</button>
              <button type="button" className="button small" onClick={() => mark("end")}>{t("content.cut.markEnd")}</button>
            </div>
          )}
          <div className="live-clip-footer">
            {error && <p className="destructive" data-testid="live-clip-error">{error}</p>}
            {item && <ItemAutomationButtons item={item} live={!vod} />}
            <EditorFolderTargetButton destFolderId={folderId} onChange={setFolderId} folders={folders ?? []} />
            <button type="button" className="button primary" title={t("liveClip.extractHint")} disabled={clips.length === 0 || extracting} onClick={extract}>
              {extracting ? t("liveClip.extracting") : clips.length > 1 ? t("liveClip.extractMany", { count: clips.length }) : t("liveClip.extract")}
            </button>
          </div>
        </div>
        {chatOpen && (
          <div className="live-clip-chat">
            <ChatView
              records={shown}
              loading={stored === null}
              emptyText={t("liveClip.chatEmpty")}
              notice={trouble ? t(`chatLog.kick.${trouble}`) : null}
              {...(vod
                ? {
                    settingsSlot: (
                      <>
                        <label>
                          <input type="checkbox" checked={replay} onChange={(event) => setReplay(event.target.checked)} /> {t("liveClip.replay")}
                        </label>
                        <label className="field" title={t("liveClip.chatDelayHint")}>
                          {t("liveClip.chatDelay")}{" "}
                          <input type="number" step={1} disabled={!replay} value={delay} onChange={(event) => setDelay(saveChatDelay(channels[0], typedChatDelay(event.target.value)))} /> {t("liveClip.chatDelayUnit")}
                        </label>
                      </>
                    ),
                  }
                : {})}
            />
          </div>
        )}
      </div>
      {dialog && profile && (
        <ExtractConfirmDialog
          open
          profile={profile}
          targets={dialog.targets}
          clips={clips}
          primaryId={recordingId}
          isVod={vod}
          seamSeconds={seamSecondsOf(profile)}
          remembered={readAnswers(memory?.answers)}
          rememberedProfileId={memory?.profileId ?? null}
          rememberedMode={memory?.mode ?? null}
          rememberedGrouping={memory?.grouping ?? null}
          onOpenChange={(open) => !open && setDialog(null)}
          onSkip={(chosenClips) => {
            const { keepOpen } = dialog;
            setDialog(null);
            setProfileCleared(true);
            setClips(chosenClips);
            void runExtraction(chosenClips, null, null, keepOpen);
          }}
          onConfirm={(choice) => {
            const { keepOpen } = dialog;
            setDialog(null);
            remember({ profileId: profile.id, answers: choice.perTarget as unknown as Record<string, unknown>, mode: choice.mode, grouping: choice.grouping });
            setClips(choice.clips);
            void runExtraction(choice.clips, profile, choice, keepOpen);
          }}
        />
      )}
    </div>
  );
}

