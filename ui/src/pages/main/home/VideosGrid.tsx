import { Upload } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { listen } from "../../../core/bridge";
import { webviews } from "../../../core/shell";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { ContextMenu, type ContextMenuItem } from "../../../components/ContextMenu";
import { CookieFailureDialog } from "../../../components/downloadAuth/CookieFailureDialog";
import { PlayerDialog } from "../../../components/library/PlayerDialog";
import { RenameDialog } from "../../../components/library/RenameDialog";
import { CardPlaceholder, type CardHandlers } from "../../../components/library/VideoCard";
import { isCookieFailure } from "../../../domains/downloadAuth/model";
import type { Folder } from "../../../domains/folders/model";
import { useFolders } from "../../../domains/folders/hooks";
import { deleteKeyAction, groupMenu, singleMenu, type CardButton, type GroupAction, type MenuAction } from "../../../domains/library/actions";
import { triggerBrowserDownload } from "../../../domains/library/download";
import { filterLibrary } from "../../../domains/library/filter";
import { libraryCommands, useLibrary } from "../../../domains/library/hooks";
import {
  cardStateOf,
  lazyIndexById,
  libraryToVideo,
  recordingPhase,
  sameVideoInputs,
  selectionGroupOf,
  type LibraryItem,
  type LibraryJobError,
  type LibraryProgress,
  type LibraryVideo,
  type RecordingProgress,
  type SelectionGroup,
} from "../../../domains/library/model";
import { EMPTY_SELECTION, extendSelection, selectionGroup, toggleInSelection, type Selection } from "../../../domains/library/selection";
import { chatRecordingIds, useUnseenMomentCounts } from "../../../domains/moments/hooks";
import { isTypingTarget } from "../../../domains/shortcuts/model";
import { useUiPrefs } from "../../../domains/uiPrefs/hooks";
import { GridContext, GridSurface, type GridContextValue, type Leading, type Surface } from "./gridSurface";
import { useHomeDialog } from "./homeDialogs";
import { homeScreens } from "./screens";
import { SearchDialog } from "./SearchDialog";

const PLACEHOLDER_CARDS = 6;

/**
 * Card models for items, made when a card is drawn and kept per item id: an
 * item whose fields, progress entries and context did not change keeps its
 * card model, so its card does not redraw when the core sends a new list.
 */
function useVideoMapper(
  progress: ReadonlyMap<string, LibraryProgress>,
  recordingProgress: ReadonlyMap<string, RecordingProgress>,
  contentPath: string,
  language: string,
  folders: readonly Folder[] | null,
): (item: LibraryItem) => LibraryVideo {
  const cache = useMemo(
    () => new Map<string, { item: LibraryItem; video: LibraryVideo; progress?: LibraryProgress; recording?: RecordingProgress }>(),
    [contentPath, language, folders],
  );
  return useCallback(
    (item: LibraryItem) => {
      const entry = cache.get(item.id);
      const itemProgress = progress.get(item.id);
      const itemRecording = recordingProgress.get(item.id);
      if (entry && entry.progress === itemProgress && entry.recording === itemRecording && sameVideoInputs(entry.item, item)) {
        entry.item = item;
        return entry.video;
      }
      const video = libraryToVideo(item, { progress, recordingProgress, contentPath, language, folders });
      cache.set(item.id, { item, video, progress: itemProgress, recording: itemRecording });
      return video;
    },
    [cache, progress, recordingProgress, contentPath, language, folders],
  );
}

interface MenuState {
  x: number;
  y: number;
  header: string;
  items: ContextMenuItem[];
}

interface LiveClipTarget {
  recordingId: string;
  title: string;
  playUrl: string | null;
  vodDuration: number | null;
  seekTo?: number;
}

/** The moments pop-out: opened once, focused when it already exists. */
export const MOMENTS_POPOUT = { label: "moments-popout", url: "/moments/", width: 1280, height: 820, minWidth: 720, minHeight: 480 };

/** The home page's grid: folders, cards, their actions, menus, selection and dialogs. */
export function VideosGrid() {
  const { t, i18n } = useTranslation();
  const screens = homeScreens();
  const [cookieOpen, setCookieOpen] = useState(false);
  const itemsRef = useRef<LibraryItem[]>([]);

  // Job errors: a refused cookie opens its dialog, anything else is a toast titled by the item's type.
  const onJobError = useCallback(
    (failure: LibraryJobError) => {
      if (!failure) return;
      if (isCookieFailure(failure.reason)) {
        setCookieOpen(true);
        return;
      }
      const type = itemsRef.current.find((item) => item.id === failure.id)?.type ?? "download";
      toast.error(t("videos.itemError.title", { context: type }), {
        description: (
          <span className="job-error">
            {t("videos.itemError.prefix", { context: type })}
            <strong>{failure.title}</strong>
            {t("videos.itemError.suffix")}
            <small className="job-error-reason">{failure.reason}</small>
          </span>
        ),
      });
    },
    [t],
  );
  const library = useLibrary(onJobError);
  itemsRef.current = library.items ?? [];
  const { folders, moveItemToFolder } = useFolders();
  const { prefs } = useUiPrefs();
  const filter = prefs.libraryFilter;
  const language = i18n.resolvedLanguage ?? i18n.language ?? "pt";
  const toVideo = useVideoMapper(library.progress, library.recordingProgress, library.contentPath, language, folders);

  const shownItems = useMemo(
    () => (library.items ? filterLibrary(library.items, filter).filter((item) => !item.folderId) : null),
    [library.items, filter],
  );
  const itemById = useMemo(() => lazyIndexById(library.items ?? []), [library.items]);

  const chatRecordings = chatRecordingIds(library.items ?? []);
  const unseenMoments = useUnseenMomentCounts(chatRecordings);

  // ---- selection and stopping ----
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [stopping, setStopping] = useState<ReadonlySet<string>>(new Set());
  const clearSelection = useCallback(() => setSelection((current) => (current.ids.size === 0 ? current : EMPTY_SELECTION)), []);
  const groupOf = useCallback(
    (id: string): SelectionGroup | undefined => {
      const item = itemById.get(id);
      return item ? selectionGroupOf(cardStateOf(toVideo(item))) : undefined;
    },
    [itemById, toVideo],
  );
  const currentGroup = selectionGroup(selection, groupOf);
  const selectedIds = useMemo(() => [...selection.ids].filter((id) => itemById.has(id)), [selection, itemById]);

  // A recording whose stop was asked stays marked until it no longer runs.
  useEffect(() => {
    setStopping((current) => {
      const kept = new Set([...current].filter((id) => itemById.get(id)?.status === "processing"));
      return kept.size === current.size ? current : kept;
    });
  }, [itemById]);

  // ---- dialog targets ----
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [player, setPlayer] = useState<LibraryVideo | null>(null);
  const [renameTarget, setRenameTarget] = useState<LibraryVideo | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<LibraryVideo | null>(null);
  const [stopTarget, setStopTarget] = useState<LibraryVideo | null>(null);
  const [groupDelete, setGroupDelete] = useState<string[] | null>(null);
  const [moveIds, setMoveIds] = useState<string[] | null>(null);
  const [publishTarget, setPublishTarget] = useState<LibraryVideo | null>(null);
  const [editorTarget, setEditorTarget] = useState<LibraryItem | null>(null);
  const [liveClip, setLiveClip] = useState<LiveClipTarget | null>(null);
  const [properties, setProperties] = useState<LibraryItem | null>(null);
  const [chatLog, setChatLog] = useState<LibraryItem | null>(null);
  const [openFolder, setOpenFolder] = useState<Folder | null>(null);
  const [folderSettings, setFolderSettings] = useState<Folder | null>(null);
  const [folderProperties, setFolderProperties] = useState<Folder | null>(null);
  const [folderOrganize, setFolderOrganize] = useState<Folder | null>(null);
  const [searchOpen, setSearchOpen] = useHomeDialog("search");
  const [momentsOpen, setMomentsOpen] = useHomeDialog("moments");
  const [newContentOpen, setNewContentOpen] = useHomeDialog("newContent");

  // ---- commands ----
  const stopRecording = useCallback(
    (id: string) => {
      setStopping((current) => new Set(current).add(id));
      return library.stopRecording(id).then(
        () => true,
        (error: unknown) => {
          setStopping((current) => {
            const next = new Set(current);
            next.delete(id);
            return next;
          });
          toast.error(String(error));
          return false;
        },
      );
    },
    [library],
  );
  const cancelNow = (id: string) => void libraryCommands.cancelDownload(id).catch((error: unknown) => toast.error(String(error)));

  // Group commands run one after another; the toast counts what the core really did.
  const deleteEach = async (ids: string[]) => {
    clearSelection();
    let deleted = 0;
    for (const id of ids) {
      try {
        await libraryCommands.deleteItem(id);
        deleted += 1;
      } catch (error) {
        console.error("delete_item failed", id, error);
      }
    }
    if (ids.length > 1) toast.success(t("multiSelect.deleted", { count: deleted }));
  };
  const stopEach = async (ids: string[]) => {
    clearSelection();
    setStopping((current) => new Set([...current, ...ids]));
    let stopped = 0;
    for (const id of ids) {
      try {
        await libraryCommands.stopRecording(id);
        stopped += 1;
      } catch (error) {
        console.error("stop_recording failed", id, error);
        setStopping((current) => {
          const next = new Set(current);
          next.delete(id);
          return next;
        });
      }
    }
    if (ids.length > 1) toast.success(t("multiSelect.stopped", { count: stopped }));
  };
  const moveEach = async (ids: string[], folderId: string | null) => {
    clearSelection();
    let moved = 0;
    let skipped = 0;
    for (const id of ids) {
      try {
        const answer = await moveItemToFolder(id, folderId);
        if (answer?.moved) moved += 1;
        else skipped += 1;
      } catch (error) {
        console.error("move_item_to_folder failed", id, error);
        skipped += 1;
      }
    }
    if (ids.length > 1) toast.success(t("multiSelect.moved", { moved, skipped }));
  };

  const runGroupAction = (action: GroupAction, ids: string[] = selectedIds) => {
    if (ids.length === 0) return;
    switch (action) {
      case "move":
        setMoveIds(ids);
        break;
      case "delete":
        setGroupDelete(ids);
        break;
      case "stop":
        void stopEach(ids);
        break;
      case "removeFromQueue":
      case "cancel":
        void deleteEach(ids);
        break;
    }
  };

  const download = async (video: LibraryVideo): Promise<boolean> => {
    try {
      const name = await triggerBrowserDownload(video);
      if (name === null) return false;
      toast.success(t("videos.downloadSuccess.title"), {
        description: (
          <span>
            {t("videos.downloadSuccess.prefix")}
            <strong>{name}</strong>
            {t("videos.downloadSuccess.suffix")}
          </span>
        ),
      });
      return true;
    } catch (error) {
      console.error("download failed", error);
      toast.error(t("videos.downloadError.title"), { description: t("videos.downloadError.description") });
      return false;
    }
  };

  const openLiveClip = (video: LibraryVideo, seekTo?: number) =>
    setLiveClip({
      recordingId: video.id,
      title: video.title,
      playUrl: video.playUrl,
      vodDuration: video.hlsVod ? video.durationSecondsRaw : null,
      ...(seekTo === undefined ? {} : { seekTo }),
    });

  const openMomentsPopout = () => {
    webviews
      .create({ ...MOMENTS_POPOUT, title: `Quorvanto — ${t("globalMoments.title")}` })
      .then(
        () => setMomentsOpen(false),
        (error: unknown) => toast.error(`Falha ao abrir popout: ${JSON.stringify(error)}`),
      );
  };

  // The moments pop-out asks the main window to go to a moment or to edit a clip.
  const momentRequests = useRef({ itemById, toVideo, openLiveClip, setEditorTarget });
  momentRequests.current = { itemById, toVideo, openLiveClip, setEditorTarget };
  useEffect(() => {
    const stopGoTo = listen<{ itemId: string; seconds: number }>("moments://goto", (request) => {
      const { itemById: items, toVideo: video, openLiveClip: open } = momentRequests.current;
      const item = request && items.get(request.itemId);
      if (item) open(video(item), Number(request.seconds) || 0);
    });
    const stopEdit = listen<{ clipId: string }>("moments://edit", (request) => {
      const item = request && momentRequests.current.itemById.get(request.clipId);
      if (item) momentRequests.current.setEditorTarget(item);
    });
    return () => {
      stopGoTo();
      stopEdit();
    };
  }, []);

  const onButton = (button: Exclude<CardButton, "download">, video: LibraryVideo) => {
    const item = itemById.get(video.id);
    switch (button) {
      case "clip":
        openLiveClip(video);
        break;
      case "stop":
        setStopTarget(video);
        break;
      case "cancel":
        cancelNow(video.id);
        break;
      case "publish":
        setPublishTarget(video);
        break;
      case "rename":
        setRenameTarget(video);
        break;
      case "edit":
        if (item) setEditorTarget(item);
        break;
      case "delete":
        setDeleteTarget(video);
        break;
    }
  };

  const menuLabel = (action: MenuAction, count: number): string => {
    switch (action) {
      case "groupMove":
        return t("contextMenu.move");
      case "groupDelete":
        return t("contextMenu.deleteMany", { count });
      case "groupStop":
        return t("contextMenu.stopMany", { count });
      case "groupRemoveFromQueue":
        return t("contextMenu.removeManyFromQueue", { count });
      case "groupCancel":
        return t("contextMenu.cancelMany", { count });
      default:
        return t(`contextMenu.${action}`);
    }
  };

  const runMenuAction = (action: MenuAction, video: LibraryVideo) => {
    const item = itemById.get(video.id);
    switch (action) {
      case "extractClip":
        openLiveClip(video);
        break;
      case "chatLog":
        if (item) setChatLog(item);
        break;
      case "stopRecording":
        setStopTarget(video);
        break;
      case "removeFromQueue":
      case "cancel":
        cancelNow(video.id);
        break;
      case "rename":
        setRenameTarget(video);
        break;
      case "move":
        setMoveIds(selection.ids.has(video.id) && selectedIds.length > 0 ? selectedIds : [video.id]);
        break;
      case "properties":
        if (item) setProperties(item);
        break;
      case "delete":
        setDeleteTarget(video);
        break;
      case "groupMove":
        runGroupAction("move");
        break;
      case "groupDelete":
        runGroupAction("delete");
        break;
      case "groupStop":
        runGroupAction("stop");
        break;
      case "groupRemoveFromQueue":
        runGroupAction("removeFromQueue");
        break;
      case "groupCancel":
        runGroupAction("cancel");
        break;
    }
  };

  const openCardMenu = (video: LibraryVideo, event: MouseEvent) => {
    event.preventDefault();
    const item = itemById.get(video.id);
    const inGroup = selection.ids.has(video.id) && selectedIds.length > 1;
    const state = cardStateOf(video);
    const phase = video.libraryKind === "recording" && video.status === "processing"
      ? recordingPhase(video.recordingElapsedSeconds, video.thumbnail !== null)
      : null;
    const entries = inGroup
      ? groupMenu(selectionGroupOf(state))
      : singleMenu(state, phase, video.playUrl !== null, (item?.chatChannels?.length ?? 0) > 0);
    const count = inGroup ? selectedIds.length : 1;
    setMenu({
      x: event.clientX,
      y: event.clientY,
      header: inGroup ? t("contextMenu.multiHeader", { count }) : video.title,
      items: entries.map((entry) =>
        entry === "separator"
          ? "separator"
          : { label: menuLabel(entry.action, count), destructive: entry.destructive, onSelect: () => runMenuAction(entry.action, video) },
      ),
    });
  };

  const openFolderMenu = (folder: Folder, event: MouseEvent) => {
    event.preventDefault();
    setMenu({
      x: event.clientX,
      y: event.clientY,
      header: folder.name,
      items: [
        { label: t("contextMenu.folder.open"), onSelect: () => setOpenFolder(folder) },
        { label: t("contextMenu.folder.settings"), onSelect: () => setFolderSettings(folder) },
        "separator",
        { label: t("contextMenu.folder.properties"), onSelect: () => setFolderProperties(folder) },
        "separator",
        { label: t("contextMenu.folder.delete"), destructive: true, onSelect: () => setFolderSettings(folder) },
      ],
    });
  };

  // ---- stable card handlers, one object per surface ----
  const shown = useRef<Record<Surface, readonly string[]>>({ main: [], search: [], folder: [] });
  const latest = useRef({ groupOf, onButton, download, openCardMenu, setPlayer });
  latest.current = { groupOf, onButton, download, openCardMenu, setPlayer };
  const handlers = useMemo(() => {
    const make = (surface: Surface): CardHandlers => ({
      onPress(video, event) {
        if (event.ctrlKey || event.metaKey) setSelection((current) => toggleInSelection(current, video.id, latest.current.groupOf));
        else if (event.shiftKey) {
          setSelection((current) => extendSelection(current, video.id, shown.current[surface], latest.current.groupOf));
        }
      },
      onContextMenu: (video, event) => latest.current.openCardMenu(video, event),
      onPlay: (video) => latest.current.setPlayer(video),
      onButton: (button, video) => latest.current.onButton(button, video),
      onDownload: (video) => latest.current.download(video),
    });
    return { main: make("main"), search: make("search"), folder: make("folder") };
  }, []);
  const setShown = useCallback((surface: Surface, ids: readonly string[]) => {
    shown.current[surface] = ids;
  }, []);

  // ---- keys: Escape clears, Delete and Backspace act on the selection ----
  const keyState = useRef({ selectedIds, currentGroup, runGroupAction, clearSelection });
  keyState.current = { selectedIds, currentGroup, runGroupAction, clearSelection };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = keyState.current;
      if (event.key === "Escape") {
        state.clearSelection();
        return;
      }
      if (event.key !== "Delete" && event.key !== "Backspace") return;
      if (state.selectedIds.length === 0 || state.currentGroup === undefined || isTypingTarget(event.target)) return;
      const open = document.querySelectorAll("[role=dialog]");
      const top = open[open.length - 1];
      if (top && !top.hasAttribute("data-grid-surface")) return;
      const action = deleteKeyAction(state.currentGroup);
      if (!action) return;
      event.preventDefault();
      state.runGroupAction(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Opening or closing the search, and closing a folder, clear the selection.
  useEffect(clearSelection, [searchOpen, clearSelection]);
  const closeFolder = () => {
    setOpenFolder(null);
    clearSelection();
  };

  // ---- layout ----
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const anchor = useCallback((element: HTMLDivElement | null) => {
    setScroller(element?.closest<HTMLElement>("[data-home-scroll]") ?? null);
  }, []);

  const looseFolders = filter.showKinds.folders !== false ? (folders ?? []) : [];
  const FolderCard = screens.FolderCard;
  // One pass over the items for every folder card, not one per folder.
  const folderCounts = useMemo(() => {
    const counts = new Map<string, { members: number; strays: number }>();
    for (const item of library.items ?? []) {
      if (!item.folderId) continue;
      const count = counts.get(item.folderId) ?? { members: 0, strays: 0 };
      count.members += 1;
      if (item.fileName && item.filesFolderId !== item.folderId) count.strays += 1;
      counts.set(item.folderId, count);
    }
    return counts;
  }, [library.items]);
  const leading: Leading[] = looseFolders.map((folder) => {
    const { members, strays } = folderCounts.get(folder.id) ?? { members: 0, strays: 0 };
    return {
      key: folder.id,
      node: (
        <FolderCard
          folder={folder}
          itemCount={members}
          strayCount={strays}
          onOrganizeClick={() => setFolderOrganize(folder)}
          onClick={() => setOpenFolder(folder)}
          onSettingsClick={() => setFolderSettings(folder)}
          onContextMenu={(event) => openFolderMenu(folder, event)}
        />
      ),
    };
  });

  const context: GridContextValue = {
    toVideo,
    handlersFor: (surface) => handlers[surface],
    setShown,
    selection: selection.ids,
    selectedCount: selectedIds.length,
    selectionGroup: currentGroup,
    stopping,
    unseenMoments,
    runGroupAction: (action) => runGroupAction(action),
    clearSelection,
  };

  let body: ReactNode;
  if (shownItems === null) {
    body = (
      <div className="card-grid-static" data-testid="grid-loading">
        {Array.from({ length: PLACEHOLDER_CARDS }, (_, index) => (
          <CardPlaceholder key={index} />
        ))}
      </div>
    );
  } else if (shownItems.length === 0 && leading.length === 0) {
    body = (
      <div className="empty-library" data-testid="grid-empty">
        <button type="button" className="empty-button" onClick={() => setNewContentOpen(true)}>
          <Upload size={34} aria-hidden="true" />
          <strong>{t("home.videos.empty")}</strong>
          <span className="muted">{t("home.videos.emptyHint")}</span>
          <span className="chip">{t("home.videos.emptyAction")}</span>
        </button>
        <div className="card-grid-static" aria-hidden="true">
          {Array.from({ length: PLACEHOLDER_CARDS }, (_, index) => (
            <CardPlaceholder key={index} faded />
          ))}
        </div>
      </div>
    );
  } else {
    body = (
      <GridSurface
        surface="main"
        items={shownItems}
        leading={leading}
        scroller={scroller}
        showBar={!searchOpen && openFolder === null}
        testId="videos-grid"
      />
    );
  }

  const BatchStrip = screens.AutomationBatchStrip;
  const RunReview = screens.AutomationRunReview;
  const renameVideo = renameTarget;
  return (
    <GridContext.Provider value={context}>
      <div className="videos-grid" ref={anchor}>
        {BatchStrip && <BatchStrip />}
        {body}
      </div>
      {screens.backgroundWork.map((Work, index) => (
        <Work key={index} library={library} />
      ))}
      {RunReview && (
        <RunReview
          held={liveClip !== null || editorTarget !== null || publishTarget !== null || newContentOpen}
          onOpenPublish={(itemId) => {
            const item = itemById.get(itemId);
            if (item) setPublishTarget(toVideo(item));
          }}
        />
      )}

      {menu && <ContextMenu {...menu} onClose={() => setMenu(null)} />}
      <PlayerDialog video={player} onClose={() => setPlayer(null)} />
      <RenameDialog
        open={renameVideo !== null}
        onOpenChange={(open) => !open && setRenameTarget(null)}
        currentTitle={renameVideo?.title ?? ""}
        onRename={(title) => {
          if (!renameVideo) return;
          libraryCommands
            .renameItem(renameVideo.id, title)
            .catch((error: unknown) => toast.error(t("videos.renameError"), { description: String(error) }));
        }}
      />
      <ConfirmDialog
        open={deleteTarget !== null}
        onOpenChange={(open) => !open && setDeleteTarget(null)}
        title={t("videos.removeDialog.title")}
        description={t("videos.removeDialog.description", { title: deleteTarget?.title ?? "" })}
        cancelLabel={t("videos.removeDialog.cancel")}
        confirmLabel={t("videos.removeDialog.confirm")}
        testId="delete-confirm"
        onConfirm={() => {
          if (!deleteTarget) return;
          libraryCommands
            .deleteItem(deleteTarget.id)
            .catch((error: unknown) => toast.error(t("videos.deleteError"), { description: String(error) }));
        }}
      />
      <ConfirmDialog
        open={groupDelete !== null}
        onOpenChange={(open) => !open && setGroupDelete(null)}
        title={t("multiSelect.confirmDelete.title", { count: groupDelete?.length ?? 0 })}
        description={t("multiSelect.confirmDelete.description", { count: groupDelete?.length ?? 0 })}
        cancelLabel={t("multiSelect.confirmDelete.cancel")}
        confirmLabel={t("multiSelect.confirmDelete.confirm")}
        testId="group-delete-confirm"
        onConfirm={() => groupDelete && void deleteEach(groupDelete)}
      />
      <ConfirmDialog
        open={stopTarget !== null}
        onOpenChange={(open) => !open && setStopTarget(null)}
        title={t("videos.stopDialog.title")}
        description={t("videos.stopDialog.description", { title: stopTarget?.title ?? "" })}
        cancelLabel={t("videos.stopDialog.cancel")}
        confirmLabel={t("videos.stopDialog.confirm")}
        testId="stop-confirm"
        onConfirm={() => stopTarget && void stopRecording(stopTarget.id)}
      />
      <CookieFailureDialog
        open={cookieOpen}
        onOpenChange={setCookieOpen}
        installButton={screens.ExtensionInstallButton ? <screens.ExtensionInstallButton /> : undefined}
      />
      <SearchDialog open={searchOpen} onOpenChange={setSearchOpen} items={library.items ?? []} />
      <screens.GlobalMomentsDialog open={momentsOpen} onOpenChange={setMomentsOpen} onOpenPopout={openMomentsPopout} />
      <screens.MoveToFolderDialog
        open={moveIds !== null}
        onOpenChange={(open) => !open && setMoveIds(null)}
        folders={folders ?? []}
        itemCount={moveIds?.length ?? 0}
        sourceFolderIds={[...new Set((moveIds ?? []).map((id) => itemById.get(id)?.folderId).filter((id): id is string => !!id))]}
        onPick={(folderId) => {
          const ids = moveIds ?? [];
          setMoveIds(null);
          void moveEach(ids, folderId);
        }}
      />
      {publishTarget && (
        <screens.PublishDialog
          open
          onOpenChange={(open) => !open && setPublishTarget(null)}
          title={publishTarget.title}
          fileUrl={publishTarget.playUrl}
          fileName={publishTarget.videoFileName}
          itemId={publishTarget.id}
        />
      )}
      {editorTarget && (
        <screens.EditorDialog
          open
          onOpenChange={(open) => !open && setEditorTarget(null)}
          itemId={editorTarget.id}
          source={editorTarget.fileName ?? null}
          title={editorTarget.title}
          durationSeconds={editorTarget.durationSeconds ?? null}
          width={editorTarget.width ?? null}
          height={editorTarget.height ?? null}
          filesFolderId={editorTarget.filesFolderId ?? null}
        />
      )}
      {liveClip && <screens.LiveClipPanel open onOpenChange={(open) => !open && setLiveClip(null)} {...liveClip} />}
      {properties && <screens.ItemPropertiesDialog open onOpenChange={(open) => !open && setProperties(null)} item={properties} />}
      {chatLog && <screens.ChatLogDialog open onOpenChange={(open) => !open && setChatLog(null)} item={chatLog} />}
      {openFolder && <screens.FolderView open onOpenChange={(open) => !open && closeFolder()} folder={openFolder} />}
      {folderSettings && (
        <screens.FolderSettingsDialog open onOpenChange={(open) => !open && setFolderSettings(null)} folder={folderSettings} />
      )}
      {folderProperties && (
        <screens.FolderPropertiesDialog open onOpenChange={(open) => !open && setFolderProperties(null)} folder={folderProperties} />
      )}
      {folderOrganize && (
        <screens.OrganizeFolderDialog open onOpenChange={(open) => !open && setFolderOrganize(null)} folder={folderOrganize} />
      )}
    </GridContext.Provider>
  );
}
