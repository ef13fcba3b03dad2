// Cutting clips out of a recording while it records (or from its finished
// playlist): the player, the clips, the chat in step and "Extrair".
import { Bookmark, MessageSquare, Plus, Scissors } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import { useCutKeys } from "../../domains/clips/hooks";
import type { LaneView } from "../../domains/clips/lane";
import { markClipEdge, removeClip, type Clip, type ClipEdge } from "../../domains/clips/model";
import { formatTimeMs } from "../../domains/editor/time";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import { libraryCommands, useLibrary } from "../../domains/library/hooks";
import { addedClip, clampSeek, liveEdgeRange, openingClip } from "../../domains/liveClip/clips";
import { liveChosenCount, restoredVodTargets } from "../../domains/liveClip/coExtract";
import { markEverywhere, runningCoTargets } from "../../domains/liveClip/markers";
import { useExtractMemory } from "../../domains/liveClip/memory";
import { buildCutPlan, extractCuts, extractionGuard, extractionTargets, joinGroups, livingCuts, panelClipCheck, profileSeam, seamSecondsOf, type CutTarget, type CutWindows } from "../../domains/liveClip/plan";
import { registerOverrides } from "../../domains/automations/handOver";
import { persistBatch, saveJoinBatches } from "../../domains/automations/batches";
import { reviewCards } from "../../domains/automations/registry";
import { readAnswers } from "../../domains/automations/review";
import { useAutomations } from "../../domains/automations/store";
import { itemFileUrl, itemThumbnailUrl } from "../../domains/library/model";
import { ExtractConfirmDialog, type ExtractChoice, type ExtractTarget } from "../automations/ExtractConfirmDialog";
import { requestEdit } from "../../domains/moments/api";
import { isTypingTarget } from "../../domains/shortcuts/model";
import { useSprites } from "../../domains/sprites/hooks";
import { ItemAutomationButtons } from "../automations/ItemAutomationButtons";
import { ClipList } from "../clips/ClipList";
import { ClipTimelineLane } from "../clips/ClipTimelineLane";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";
import { ChatView } from "../moments/ChatView";
import { VideoPlayer } from "../player/VideoPlayer";
import { CommandConfigModal } from "../recording/CommandConfigModal";
import { CoExtractButton, CoExtractLivePicker, CoExtractVodPicker } from "./CoExtractPickers";
import { PanelHighlights } from "./PanelHighlights";
import { PanelSeekBar, PanelTransport } from "./PanelTransport";
import { usePanelChat } from "./usePanelChat";
import "../../styles/liveClip.css";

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

// The player moves the panel every frame: the list and the chat redraw only when their own inputs change.
const StillClipList = memo(ClipList);
const StillChatView = memo(ChatView);

type PanelDialog = "seek" | "highlights" | "clip" | "mark" | "coExtract" | null;

const KEY_JUMP_SECONDS = 5;

export function LiveClipPanel({ recordingId, recordingTitle, playUrl, vodDuration, initialSeek, mounted, onAfterSubmit, onEditClip, header }: LiveClipPanelProps) {
  const { t } = useTranslation();
  const library = useLibrary();
  const { folders } = useFolders();
  const vod = typeof vodDuration === "number" && vodDuration > 0;
  const item = library.items?.find((candidate) => candidate.id === recordingId);
  const elapsed = library.recordingProgress.get(recordingId)?.elapsedSeconds ?? 0;
  const elapsedOf = (id: string) => library.recordingProgress.get(id)?.elapsedSeconds ?? 0;
  const duration = vod ? Math.max(vodDuration, 0.5) : Math.max(elapsed, 0.5);
  const [clips, setClips] = useState<Clip[]>(() => [openingClip(vod ? vodDuration : null)]);
  const [selectedId, setSelectedId] = useState<string | null>(() => clips[0]?.id ?? null);
  const [touched, setTouched] = useState(vod);
  const [error, setError] = useState<string | null>(null);
  const [extracting, setExtracting] = useState(false);
  const [folderId, setFolderId] = useState<string | null>(null);
  const [profileId, setProfileId] = useState<string | null>(null);
  const [dialog, setDialog] = useState<PanelDialog>(null);
  const [vodTargets, setVodTargets] = useState<string[]>([]);
  const memory = useExtractMemory(recordingId);
  const { profiles } = useAutomations();
  const profile = profiles.find((candidate) => candidate.id === profileId) ?? null;
  // The extract dialog, asked before cutting when the profile reviews or several cuts may be joined.
  const [confirm, setConfirm] = useState<{ targets: ExtractTarget[]; keepOpen: boolean } | null>(null);

  // Each opening for a recording starts again.
  useEffect(() => {
    if (!mounted) return;
    const first = openingClip(vod ? vodDuration : null);
    setClips([first]);
    setSelectedId(first.id);
    setTouched(vod);
    setError(null);
    setDialog(null);
    setConfirm(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mounted, recordingId]);
  // The extraction profile comes from the item once per recording.
  const itemLoaded = item !== undefined;
  useEffect(() => {
    setProfileId(item?.automation?.extract ?? null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recordingId, itemLoaded]);
  // A finished video chooses its remembered videos again, once the memory and the library are in.
  const restored = useRef<string | null>(null);
  useEffect(() => {
    if (!vod || restored.current === recordingId || !memory.loaded || library.items === null) return;
    restored.current = recordingId;
    setVodTargets(restoredVodTargets(memory.memory?.targets ?? [], library.items, recordingId));
  }, [vod, recordingId, memory.loaded, memory.memory, library.items]);

  // Untouched, the only clip follows the live edge.
  useEffect(() => {
    if (vod || touched || clips.length !== 1) return;
    const range = liveEdgeRange(elapsed);
    // From the current list: the opening may have replaced the clip in this same commit.
    setClips((list) => (list.length === 1 && (list[0]!.start !== range.start || list[0]!.end !== range.end) ? [{ ...list[0]!, ...range }] : list));
  }, [vod, touched, clips, elapsed]);

  // The player: its element, position (every frame while playing) and sound.
  const video = useRef<HTMLVideoElement | null>(null);
  const [ready, setReady] = useState(false);
  const [current, setCurrent] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [volume, setVolume] = useState(1);
  const [muted, setMuted] = useState(false);
  const furthest = useRef(0);
  const noteTime = useCallback((seconds: number) => {
    setCurrent(seconds);
    furthest.current = Math.max(furthest.current, seconds);
  }, []);
  useEffect(() => {
    if (!playing) return;
    let frame = requestAnimationFrame(function step() {
      if (video.current) noteTime(video.current.currentTime);
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, noteTime]);
  useEffect(() => {
    if (!video.current) return;
    video.current.volume = volume;
    video.current.muted = muted;
  }, [volume, muted, ready]);
  const seek = (seconds: number) => {
    const at = clampSeek(seconds, duration);
    if (video.current) video.current.currentTime = at;
    noteTime(at);
  };
  const togglePlay = () => {
    const element = video.current;
    if (!element) return;
    if (element.paused) void element.play().catch(() => {});
    else element.pause();
  };
  const seeked = useRef(false);
  useEffect(() => {
    if (seeked.current || initialSeek === undefined || duration <= 0.5 || !ready) return;
    seeked.current = true;
    seek(initialSeek);
  });
  // While the highlights show, the panel's player is silent.
  const mutedBefore = useRef<boolean | null>(null);
  const openHighlights = (open: boolean) => {
    if (open && mutedBefore.current === null) {
      mutedBefore.current = muted;
      setMuted(true);
    } else if (!open && mutedBefore.current !== null) {
      setMuted(mutedBefore.current);
      mutedBefore.current = null;
    }
    setDialog(open ? "highlights" : null);
  };

  const edit = (next: Clip[]) => {
    setTouched(true);
    setClips(next);
  };
  const updateClip = (clip: Clip) => edit(clips.map((candidate) => (candidate.id === clip.id ? clip : candidate)));
  const addClip = (at = current) => {
    const clip = addedClip(duration, at);
    edit([clip, ...clips]);
    setSelectedId(clip.id);
  };
  const mark = (edge: ClipEdge) => {
    const clip = clips.find((candidate) => candidate.id === selectedId);
    if (!clip) return void toast.info(t("content.cut.pickClip"));
    updateClip(markClipEdge(clip, edge, current, duration));
  };
  const remove = (id: string) => {
    const next = removeClip(clips, id);
    if (next.clips.length === clips.length) return;
    edit(next.clips);
    setSelectedId(next.selectedId);
  };

  const listHandlers = useRef({ updateClip, remove, mark, addClip });
  listHandlers.current = { updateClip, remove, mark, addClip };
  const stableList = useMemo(
    () => ({
      onChange: (clip: Clip) => listHandlers.current.updateClip(clip),
      onRemove: (id: string) => listHandlers.current.remove(id),
      onMark: (edge: ClipEdge) => listHandlers.current.mark(edge),
    }),
    [],
  );

  useCutKeys({
    enabled: mounted && dialog === null && confirm === null,
    onMarkStart: () => mark("start"),
    onMarkEnd: () => mark("end"),
    onAddClip: () => addClip(),
    onDelete: () => selectedId && remove(selectedId),
  });
  // Space plays or pauses, arrows jump 5 s, while no field has focus.
  useEffect(() => {
    if (!mounted || dialog !== null || confirm !== null) return;
    const onKey = (event: KeyboardEvent) => {
      // The player's own keys already acted when it has focus.
      if (event.defaultPrevented || event.ctrlKey || event.metaKey || isTypingTarget(event.target) || !video.current) return;
      if (event.code === "Space") {
        event.preventDefault();
        togglePlay();
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        seek(video.current.currentTime + (event.key === "ArrowLeft" ? -KEY_JUMP_SECONDS : KEY_JUMP_SECONDS));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // Chat: stored records read once when first wanted, live ones while the chat was opened.
  const channels = item?.chatChannels ?? [];
  const [chatOpen, setChatOpen] = useState(false);
  const [chatUsed, setChatUsed] = useState(false);
  const [storedWanted, setStoredWanted] = useState(false);
  useEffect(() => {
    setChatOpen(false);
    setChatUsed(false);
    setStoredWanted(false);
  }, [recordingId]);
  const chat = usePanelChat({
    recordingId,
    channels,
    sourceUrl: item?.sourceUrl,
    vod,
    elapsed,
    storedWanted,
    liveWanted: chatUsed,
    position: { playing, current, furthest: furthest.current, duration },
  });

  const [view, setView] = useState<LaneView | null>(null);
  const sprites = useSprites(recordingId);

  // Markers, clip channels and the co-extraction choice live on the item.
  const items = library.items ?? [];
  const coTargets = runningCoTargets(item, items);
  const markTime = vod ? current : elapsed;
  const markNow = async (text: string) => {
    if (!item) return;
    const outcome = await markEverywhere({ item, items, live: !vod, at: markTime, text, elapsedOf, add: libraryCommands.addRecordingMarker });
    if (!outcome.ok) return void toast.error(t("liveClip.markFailed"));
    toast.success(t("liveClip.markAdded"), outcome.others > 0 ? { description: t("liveClip.markOthers", { count: outcome.others }) } : undefined);
  };
  const logged = (name: string) => (failure: unknown) => console.error(`${name} failed`, failure);
  const setChannels = (kind: "clip" | "mark") => (next: string[]) => void libraryCommands.setRecordingChannels(recordingId, kind, next).catch(logged("set_recording_channels"));
  const dialogOpen = (which: NonNullable<PanelDialog>) => ({ open: dialog === which, onOpenChange: (open: boolean) => setDialog(open ? which : null) });
  const commandModal = (kind: "clip" | "mark", channels: string[] | null | undefined, sourceUrl: string | null | undefined) => ({
    ...dialogOpen(kind),
    kind,
    channels: channels ?? [],
    onChannelsChange: setChannels(kind),
    defaultUrl: sourceUrl ?? null,
    showViewer: true,
    onSeek: seek,
  });
  const CoExtractPicker = vod ? CoExtractVodPicker : CoExtractLivePicker;
  const chooseLive = (ids: string[]) => void libraryCommands.setCoExtractTargets(recordingId, ids).catch(logged("set_co_extract_targets"));
  const chooseVods = (ids: string[]) => {
    setVodTargets(ids);
    memory.remember({ targets: ids });
  };
  const coCount = vod ? vodTargets.length : liveChosenCount(items, item?.coExtractIds ?? []);
  const editClip = onEditClip ?? ((clipId: string) => void requestEdit({ clipId }));

  // A highlight is cut within the recording under the name chosen for it.
  const extractMoment = async (from: number, to: number, name: string, target: string | null) => {
    const start = Math.max(0, Math.min(from, duration));
    const end = Math.max(start + 0.5, Math.min(to, duration));
    try {
      const clipId = await library.extractLiveClip(recordingId, name, start, end);
      registerEditorPlacement(clipId, target);
      return clipId;
    } catch (failure) {
      toast.error(t("liveClip.errorTitle"), { description: errorText(failure) });
      return null;
    }
  };

  const targetsNow = (): CutTarget[] => extractionTargets({ item, recordingId, title: recordingTitle, finished: vod, duration, elapsedOf, items, vodIds: vodTargets });

  const extract = (event: MouseEvent) => {
    const keepOpen = event.shiftKey || !onAfterSubmit;
    const problem = extractionGuard(clips, panelClipCheck(t), { rangeRequired: t("liveClip.errors.rangeRequired"), clipLabel: (n) => t("content.cut.clipLabel", { n }) });
    if (problem) return setError(problem);
    setError(null);
    const targets = targetsNow();
    const living = livingCuts(buildCutPlan(clips, targets, recordingId, vod));
    if (profile && living.length > 0 && (reviewCards(profile).length > 0 || living.length > 1)) {
      // The dialog plays the cuts itself: the panel's player stops behind it and stays stopped after.
      video.current?.pause();
      const byId = new Map(items.map((entry) => [entry.id, entry]));
      setConfirm({
        keepOpen,
        targets: targets.map((target) => {
          const source = byId.get(target.id);
          const src = target.id === recordingId ? playUrl : source ? itemFileUrl(source, library.contentPath, folders) : null;
          return { ...target, src, thumbnail: source ? itemThumbnailUrl(source, library.contentPath, folders) : null, width: source?.width ?? null, height: source?.height ?? null, item: source ?? null };
        }),
      });
      return;
    }
    void runExtraction(clips, profileId, null, keepOpen);
  };

  // The end automation each clip gets: the chosen profile's id, even before the profiles have loaded.
  const runExtraction = async (given: Clip[], endProfileId: string | null, choice: ExtractChoice | null, keepOpen: boolean, windows: CutWindows | undefined = choice?.cutWindows) => {
    const chosenProfile = endProfileId ? (profiles.find((candidate) => candidate.id === endProfileId) ?? null) : null;
    setExtracting(true);
    const plan = buildCutPlan(given, targetsNow(), recordingId, vod, windows);
    const mode = choice?.mode ?? "separate";
    const groups = mode === "join" ? joinGroups(livingCuts(plan), choice?.grouping ?? "all", choice?.order) : [];
    const batchIds = new Map(chosenProfile && choice ? groups.map((group) => [group.targetId, crypto.randomUUID()]) : []);
    const batchOf = new Map(groups.flatMap((group) => group.cuts.map((cut) => [cut.id, batchIds.get(group.targetId) ?? null] as const)));
    let outcome: Awaited<ReturnType<typeof extractCuts>> | null = null;
    let failure: string | null = null;
    try {
      const chosen = vod ? vodTargets : (item?.coExtractIds ?? []);
      outcome = await extractCuts(plan, chosen, (call) => library.extractLiveClip(call.recordingId, call.title, call.startSeconds, call.endSeconds, call.targetDuration), (cut, clipId) => {
        registerEditorPlacement(clipId, folderId);
        if (!endProfileId) return;
        // Each clip carries the chosen extraction profile as its own end automation, with its answers.
        const answers = choice?.perCut[cut.id];
        const overrides = answers && Object.keys(answers).length > 0 ? answers : null;
        if (overrides) registerOverrides(clipId, overrides);
        void libraryCommands.setItemAutomation(clipId, null, endProfileId, overrides, batchOf.get(cut.id) ?? null).catch(logged("set_item_automation"));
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
      } else {
        onAfterSubmit?.();
        document.querySelector<HTMLElement>("[data-home-scroll]")?.scrollTo?.({ top: 0 });
      }
    } catch (error) {
      failure = String(error);
      setError(failure);
      toast.error(t("liveClip.errorTitle"), { description: failure });
    } finally {
      if (chosenProfile && choice) {
        saveJoinBatches(
          { mode, groups, batchIds, clips: outcome?.clips ?? new Map(), profile: chosenProfile, folderId, seam: profileSeam(chosenProfile), perGroup: choice.perGroup, failure, now: Date.now() },
          persistBatch,
        );
      }
      setExtracting(false);
    }
  };

  const hasItem = item !== undefined;
  const listActions = useMemo(
    () => (
      <>
        <button type="button" className="button small" onClick={() => listHandlers.current.addClip()}>
          <Plus size={14} /> {t("liveClip.addClip")}
        </button>
        {hasItem && (
          <>
            <button type="button" className="button small" onClick={() => setDialog("clip")}>
              <Scissors size={14} /> {t("liveClip.clipByChat")}
            </button>
            <button type="button" className="button small" data-testid="live-clip-mark" onClick={() => setDialog("mark")}>
              <Bookmark size={14} /> {t("liveClip.mark")}
            </button>
          </>
        )}
      </>
    ),
    [t, hasItem],
  );
  const chatSettings = useMemo(
    () =>
      vod ? (
        <>
          <label>
            <input type="checkbox" checked={chat.replay} onChange={(event) => chat.setReplay(event.target.checked)} /> {t("liveClip.replay")}
          </label>
          <label className="field" title={t("liveClip.chatDelayHint")}>
            {t("liveClip.chatDelay")} <input type="number" step={1} disabled={!chat.replay} value={chat.delay} onChange={(event) => chat.typeDelay(event.target.value)} /> {t("liveClip.chatDelayUnit")}
          </label>
        </>
      ) : null,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [vod, chat.replay, chat.delay, channels[0], t],
  );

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
              hideOverlay
              onVideoElement={(element) => {
                video.current = element;
                setReady(element !== null);
                if (element) {
                  element.onplay = () => setPlaying(true);
                  element.onpause = () => setPlaying(false);
                }
              }}
              onTimeChange={noteTime}
            />
          ) : null}
          <PanelTransport
            ready={ready}
            playing={playing}
            current={current}
            duration={duration}
            volume={volume}
            muted={muted}
            onTogglePlay={togglePlay}
            onSeek={seek}
            onVolume={(level, silent) => {
              setVolume(level);
              setMuted(silent);
            }}
            onDialogChange={(open) => setDialog(open ? "seek" : null)}
          />
          <PanelSeekBar duration={duration} current={current} view={view} sprites={sprites} onSeek={seek} />
          <ClipTimelineLane
            duration={duration}
            currentTime={current}
            onSeek={seek}
            clips={clips}
            onUpdateClip={updateClip}
            onAddClipAt={(seconds) => addClip(seconds)}
            onSelectClip={setSelectedId}
            selectedClipId={selectedId}
            onViewChange={setView}
            itemId={recordingId}
            sprites={sprites}
          />
        </div>
        <div className="live-clip-clips">
          <StillClipList
            clips={clips}
            selectedId={selectedId}
            onSelect={setSelectedId}
            onChange={stableList.onChange}
            onRemove={stableList.onRemove}
            {...(ready ? { onMark: stableList.onMark } : {})}
            actions={listActions}
          />
          {item && channels.length > 0 && (
            <div className="live-clip-chat-tools">
              <PanelHighlights
                itemId={recordingId}
                title={item.title}
                channel={channels[0]!}
                playUrl={playUrl}
                vod={vod}
                duration={duration}
                open={dialog === "highlights"}
                onOpenChange={(open) => {
                  if (open) setStoredWanted(true);
                  openHighlights(open);
                }}
                onGoTo={seek}
                onExtract={extractMoment}
                onEditClip={editClip}
                chatExcerpt={chat.excerpt}
              />
              <button
                type="button"
                className={`button small${chatOpen ? " active" : ""}`}
                onClick={() => {
                  setChatOpen(!chatOpen);
                  setChatUsed(true);
                  setStoredWanted(true);
                }}
              >
                <MessageSquare size={14} /> {t("liveClip.viewChat")}
              </button>
            </div>
          )}
          <div className="live-clip-footer">
            {error && (
              <p className="destructive" data-testid="live-clip-error">
                {error}
              </p>
            )}
            {item && <CoExtractButton vod={vod} count={coCount} onClick={() => setDialog("coExtract")} />}
            {item && <ItemAutomationButtons item={item} live={!vod} onExtractChange={setProfileId} />}
            <EditorFolderTargetButton destFolderId={folderId} onChange={setFolderId} folders={folders ?? []} />
            <button type="button" className="button primary" data-testid="live-clip-extract" title={t("liveClip.extractHint")} disabled={clips.length === 0 || extracting} onClick={extract}>
              {extracting ? t("liveClip.extracting") : clips.length > 1 ? t("liveClip.extractMany", { count: clips.length }) : t("liveClip.extract")}
            </button>
          </div>
        </div>
        {chatOpen && (
          <div className="live-clip-chat">
            <StillChatView
              records={chat.shown}
              loading={chat.stored === null}
              emptyText={t("liveClip.chatEmpty")}
              notice={chat.trouble ? t(`chatLog.kick.${chat.trouble}`) : null}
              {...(chatSettings ? { settingsSlot: chatSettings } : {})}
            />
          </div>
        )}
      </div>
      {item && (
        <>
          <CommandConfigModal {...commandModal("clip", item.clipChannels, item.sourceUrl)} clipLogs={item.clipLogs ?? []} />
          <CommandConfigModal
            {...commandModal("mark", item.markChannels, item.sourceUrl)}
            markers={item.markers ?? []}
            onRenameMarker={(markerId, text) => void libraryCommands.updateRecordingMarker(recordingId, markerId, text).catch(logged("update_recording_marker"))}
            onDeleteMarker={(markerId) => void libraryCommands.removeRecordingMarker(recordingId, markerId).catch(logged("remove_recording_marker"))}
            onMarkNow={(text) => void markNow(text)}
            markNowTimeLabel={formatTimeMs(markTime)}
            coExtractLiveCount={coTargets.length}
            onManageCoExtract={() => setDialog("coExtract")}
          />
          <CoExtractPicker
            {...dialogOpen("coExtract")}
            selfId={recordingId}
            items={items}
            contentPath={library.contentPath}
            folders={folders ?? null}
            chosen={vod ? vodTargets : (item.coExtractIds ?? [])}
            onChange={vod ? chooseVods : chooseLive}
          />
        </>
      )}
      {confirm && profile && (
        <ExtractConfirmDialog
          open
          profile={profile}
          targets={confirm.targets}
          clips={clips}
          primaryId={recordingId}
          isVod={vod}
          seamSeconds={seamSecondsOf(profile)}
          remembered={readAnswers(memory.memory?.answers)}
          rememberedProfileId={memory.memory?.profileId ?? null}
          rememberedMode={memory.memory?.mode ?? null}
          rememberedGrouping={memory.memory?.grouping ?? null}
          onOpenChange={(open) => !open && setConfirm(null)}
          onSkip={(chosenClips, cutWindows) => {
            const { keepOpen } = confirm;
            setConfirm(null);
            setProfileId(null);
            setClips(chosenClips);
            // The cuts come out as trimmed in the dialog, only without automation.
            void runExtraction(chosenClips, null, null, keepOpen, cutWindows);
          }}
          onConfirm={(choice) => {
            const { keepOpen } = confirm;
            setConfirm(null);
            memory.remember({ profileId: profile.id, answers: choice.perTarget as unknown as Record<string, unknown>, mode: choice.mode, grouping: choice.grouping });
            setClips(choice.clips);
            void runExtraction(choice.clips, profile.id, choice, keepOpen);
          }}
        />
      )}
    </div>
  );
}
