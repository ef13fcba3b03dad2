import { defaultLibraryFilter, type LibraryFilter } from "../library/filter";

/** The interface preferences the core keeps in "config.json" (`get_ui_prefs`, "ui-prefs://changed"). */
export interface UiPrefs {
  saveListPreviewVolume: boolean;
  listPreviewVolume: number;
  saveDownloadLink: boolean;
  downloadLink: string;
  libraryFilter: LibraryFilter;
  /** Folder id → that folder's own filter. */
  folderFilters: Record<string, LibraryFilter>;
  adjustShowFolders: boolean;
  editorSplitKey: string;
  editorSegmentSplitKey: string;
  editorAddSceneKey: string;
  editorAddMediaKey: string;
  editorAddAudioKey: string;
  editorAddZoomKey: string;
  cutMarkStartKey: string;
  cutMarkEndKey: string;
  cutAddClipKey: string;
  startMaximized: boolean;
  editorPreviewVolume: number;
}

/** What the interface holds until the core's answer arrives. */
export const defaultUiPrefs = (): UiPrefs => ({
  saveListPreviewVolume: true,
  listPreviewVolume: 1,
  saveDownloadLink: true,
  downloadLink: "",
  libraryFilter: defaultLibraryFilter(),
  folderFilters: {},
  adjustShowFolders: true,
  editorSplitKey: "s",
  editorSegmentSplitKey: "s",
  editorAddSceneKey: "k",
  editorAddMediaKey: "m",
  editorAddAudioKey: "a",
  editorAddZoomKey: "z",
  cutMarkStartKey: "i",
  cutMarkEndKey: "o",
  cutAddClipKey: "c",
  startMaximized: true,
  editorPreviewVolume: 1,
});

/** A folder's filter: its own entry, else the default filter. */
export const folderFilterOf = (prefs: UiPrefs, folderId: string): LibraryFilter =>
  prefs.folderFilters?.[folderId] ?? defaultLibraryFilter();

/** The preferences with one folder's filter replaced. */
export const withFolderFilter = (prefs: UiPrefs, folderId: string, filter: LibraryFilter): UiPrefs => ({
  ...prefs,
  folderFilters: { ...prefs.folderFilters, [folderId]: filter },
});

/** How long a volume change waits before it is stored. */
export const VOLUME_SAVE_DELAY_MS = 400;
