// The media library as the core sends it, and the card model the screens draw
// from one item: file locations, URLs, card states and badges.
import { fileUrl } from "../../core/shell";
import type { Folder } from "../folders/model";
import { formatDateShort, formatDuration } from "../../lib/format";

export type ItemType = "download" | "recording" | "edit" | "upload";
export type ItemStatus = "queued" | "processing" | "complete" | "error" | "cancelled" | "moving";

export interface ItemAutomation {
  extract: string | null;
  end: string | null;
  overrides: Record<string, unknown> | null;
  batch: string | null;
}

export interface RecordingMarker {
  id: string;
  channel: string;
  nick: string;
  text: string;
  atSeconds: number;
}

export interface ClipLog {
  id: string;
  channel: string;
  nick: string;
  name: string;
  seconds: number;
  startSeconds: number;
  endSeconds: number;
  clipItemId: string | null;
}

/** One entry of `get_library` and of the "library://changed" list (fields the screens read). */
export interface LibraryItem {
  id: string;
  title: string;
  /** Relative to the content folder, or to the item's files folder; absent while there is no file. */
  fileName?: string | null;
  type: ItemType;
  status: ItemStatus;
  /** RFC 3339. */
  date: string;
  thumbnailFile?: string | null;
  durationSeconds?: number | null;
  sourceUrl?: string | null;
  width?: number | null;
  height?: number | null;
  folderId?: string | null;
  filesFolderId?: string | null;
  chatChannels?: string[] | null;
  clipChannels?: string[] | null;
  markChannels?: string[] | null;
  markers?: RecordingMarker[] | null;
  clipLogs?: ClipLog[] | null;
  coExtractIds?: string[] | null;
  editorJob?: { captionPending?: boolean } | null;
  automation?: ItemAutomation | null;
}

/** Payload of "library://progress". */
export interface LibraryProgress {
  id: string;
  progress: number;
  eta?: string | null;
}

/** Payload of "library://recording-progress". */
export interface RecordingProgress {
  id: string;
  elapsedSeconds: number;
}

/** Payload of "library://error". */
export interface LibraryJobError {
  id: string;
  title: string;
  reason: string;
}

/** The kind a card and the filter speak of: a finished recording is a VOD. */
export type VideoType = ItemType | "vod";

/** The card model of one item. */
export interface LibraryVideo {
  id: string;
  libraryId: string;
  libraryKind: ItemType;
  title: string;
  duration: string;
  date: string;
  status: ItemStatus;
  type: VideoType;
  thumbnail: string | null;
  playUrl: string | null;
  videoFileName: string | null;
  progress: number | null;
  eta: string | null;
  recordingElapsedSeconds: number | null;
  sourceUrl: string | null;
  hlsVod: boolean;
  durationSecondsRaw: number | null;
}

export const EDITOR_OUT_W = 1080;
export const EDITOR_OUT_H = 1920;

/** A finished recording kept as its HLS playlist. */
export const isHlsVod = (item: Pick<LibraryItem, "type" | "status" | "fileName">): boolean =>
  item.type === "recording" && item.status === "complete" && (item.fileName ?? "").toLowerCase().endsWith(".m3u8");

const trimEnd = (path: string) => path.replace(/[\\/]+$/, "");

/**
 * The absolute path of a file stored in an item: under the custom path of the
 * item's files folder, else under that folder inside "folders" of the content
 * folder, else under the content folder. None without a content folder or a name.
 */
export function resolveItemFilePath(
  item: Pick<LibraryItem, "filesFolderId">,
  name: string | null | undefined,
  contentPath: string,
  folders: readonly Folder[] | null | undefined,
): string | null {
  if (!contentPath || !name) return null;
  let base = trimEnd(contentPath);
  if (item.filesFolderId) {
    const custom = folders?.find((folder) => folder.id === item.filesFolderId)?.customPath;
    base = custom ? trimEnd(custom) : `${base}/folders/${item.filesFolderId}`;
  }
  return `${base}/${name}`;
}

// The item's id and date in the query, so a new item reusing a file name is never served from the cache.
const versioned = (item: Pick<LibraryItem, "id" | "date">, path: string | null) =>
  path === null ? null : `${fileUrl(path)}?v=${encodeURIComponent(`${item.id}-${item.date}`)}`;

export function itemFileUrl(item: LibraryItem, contentPath: string, folders?: readonly Folder[] | null): string | null {
  return versioned(item, resolveItemFilePath(item, item.fileName, contentPath, folders));
}

export function itemThumbnailUrl(item: LibraryItem, contentPath: string, folders?: readonly Folder[] | null): string | null {
  return versioned(item, resolveItemFilePath(item, item.thumbnailFile, contentPath, folders));
}

export type Platform = "youtube" | "twitch" | "kick" | "other";

/** The site a source URL belongs to, by its lower-cased text. */
export function platformOfUrl(url: string): Platform {
  const lower = url.toLowerCase();
  if (lower.includes("youtube.com") || lower.includes("youtu.be")) return "youtube";
  if (lower.includes("twitch.tv")) return "twitch";
  if (lower.includes("kick.com")) return "kick";
  return "other";
}

export const PLATFORM_COLORS = { twitch: "#9146ff", youtube: "#ff0000", kick: "#53fc18", other: "#ef4444" } as const;

/** The colour of a recording's live dot. */
export const dotColorForUrl = (url: string | null | undefined): string =>
  PLATFORM_COLORS[url ? platformOfUrl(url) : "other"];

export interface VideoContext {
  progress: ReadonlyMap<string, LibraryProgress>;
  recordingProgress: ReadonlyMap<string, RecordingProgress>;
  contentPath: string;
  language: string;
  folders: readonly Folder[] | null;
}

export function libraryToVideo(item: LibraryItem, context: VideoContext): LibraryVideo {
  const progress = context.progress.get(item.id);
  const recording = context.recordingProgress.get(item.id);
  const seconds = typeof item.durationSeconds === "number" ? item.durationSeconds : null;
  const duration =
    seconds !== null ? formatDuration(seconds) : recording ? formatDuration(recording.elapsedSeconds) : "--:--";
  return {
    id: item.id,
    libraryId: item.id,
    libraryKind: item.type,
    title: item.title,
    duration,
    date: formatDateShort(item.date, context.language.startsWith("pt") ? "pt-BR" : context.language),
    status: item.status,
    type: item.type === "recording" && item.status === "complete" ? "vod" : item.type,
    thumbnail: itemThumbnailUrl(item, context.contentPath, context.folders),
    playUrl: itemFileUrl(item, context.contentPath, context.folders),
    videoFileName: item.fileName ?? null,
    progress: progress ? progress.progress : null,
    eta: progress?.eta ?? null,
    recordingElapsedSeconds: recording ? recording.elapsedSeconds : null,
    sourceUrl: item.sourceUrl ?? null,
    hlsVod: isHlsVod(item),
    durationSecondsRaw: seconds,
  };
}

// The item fields a card model is made from.
const VIDEO_FIELDS = [
  "id",
  "title",
  "type",
  "status",
  "date",
  "fileName",
  "thumbnailFile",
  "durationSeconds",
  "sourceUrl",
  "filesFolderId",
] as const satisfies readonly (keyof LibraryItem)[];

/** The two items give the same card model (the core sends new objects with every list). */
export const sameVideoInputs = (a: LibraryItem, b: LibraryItem): boolean =>
  a === b || VIDEO_FIELDS.every((field) => Object.is(a[field] ?? null, b[field] ?? null));

/** Two card models are the same when every field is. */
export function sameVideo(a: LibraryVideo, b: LibraryVideo): boolean {
  for (const key of Object.keys(a) as (keyof LibraryVideo)[]) if (!Object.is(a[key], b[key])) return false;
  return true;
}

/** What decides a card's badge, actions and menu. */
export type CardState = "queued" | "processing" | "recording" | "complete" | "vod" | "error" | "cancelled" | "transient";

export function cardStateOf(video: Pick<LibraryVideo, "status" | "libraryKind" | "hlsVod">): CardState {
  switch (video.status) {
    case "queued":
      return "queued";
    case "processing":
      return video.libraryKind === "recording" ? "recording" : "processing";
    case "complete":
      return video.hlsVod ? "vod" : "complete";
    case "error":
      return "error";
    case "cancelled":
      return "cancelled";
    default:
      return "transient";
  }
}

/** A multi-selection holds items of one group only. */
export type SelectionGroup = Exclude<CardState, "vod">;

export const selectionGroupOf = (state: CardState): SelectionGroup => (state === "vod" ? "complete" : state);

/** A recording's first 20 s run until its first thumbnail. */
export const WARM_UP_SECONDS = 20;

export type RecordingPhase = "finalizing" | "warming" | "running";

/** Where a running recording stands: no elapsed time yet, warming up, or recording. */
export function recordingPhase(elapsed: number | null, hasThumbnail: boolean): RecordingPhase {
  if (elapsed === null) return "finalizing";
  if (!hasThumbnail && elapsed < WARM_UP_SECONDS) return "warming";
  return "running";
}

export const warmUpPercent = (elapsed: number): number =>
  Math.min(100, Math.max(0, Math.round((elapsed / WARM_UP_SECONDS) * 100)));

export type Badge =
  | { kind: "error" }
  | { kind: "cancelled" }
  | { kind: "finalizing" }
  | { kind: "warming"; percent: number }
  | { kind: "recording" }
  | { kind: "queued" }
  | { kind: "progress"; text: string }
  | { kind: "processing" }
  | { kind: "moving" }
  | { kind: "complete" };

/** The state badge of a card; `elapsed` is the recording's time advanced locally. */
export function cardBadge(video: Pick<LibraryVideo, "status" | "libraryKind" | "progress" | "thumbnail">, elapsed: number | null): Badge {
  switch (video.status) {
    case "error":
      return { kind: "error" };
    case "cancelled":
      return { kind: "cancelled" };
    case "queued":
      return { kind: "queued" };
    case "moving":
      return { kind: "moving" };
    case "complete":
      return { kind: "complete" };
    case "processing":
      break;
  }
  if (video.libraryKind === "recording") {
    const phase = recordingPhase(elapsed, video.thumbnail !== null);
    if (phase === "warming") return { kind: "warming", percent: warmUpPercent(elapsed ?? 0) };
    return phase === "finalizing" ? { kind: "finalizing" } : { kind: "recording" };
  }
  if (video.progress !== null && Number.isFinite(video.progress)) return { kind: "progress", text: `${video.progress.toFixed(1)}%` };
  return { kind: "processing" };
}

const FORBIDDEN_IN_NAMES = /[\\/:*?"<>|]/g;

/** The extension of a file name in lower case, "mp4" when it has none. */
export function fileExtensionOf(fileName: string | null | undefined): string {
  const name = fileName ?? "";
  const dot = name.lastIndexOf(".");
  const slash = Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\"));
  return dot > slash && dot < name.length - 1 ? name.slice(dot + 1).toLowerCase() : "mp4";
}

/** The name a saved copy proposes: the title made safe for file systems, and the file's extension. */
export function downloadFileName(title: string, fileName: string | null | undefined): string {
  const base = title.trim().replace(FORBIDDEN_IN_NAMES, "_") || "video";
  return `${base}.${fileExtensionOf(fileName)}`;
}

/** Items by id. */
export interface ItemIndex {
  get(id: string): LibraryItem | undefined;
  has(id: string): boolean;
}

/** The list's items by id, the index made on the first look: most lists are never looked into. */
export function lazyIndexById(items: readonly LibraryItem[]): ItemIndex {
  let index: Map<string, LibraryItem> | null = null;
  const made = () => (index ??= new Map(items.map((item) => [item.id, item])));
  return { get: (id) => made().get(id), has: (id) => made().has(id) };
}
