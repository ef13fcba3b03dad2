// What a file dropped on the "Mídias" tab becomes: a picture layer, an audio
// track, or nothing (a video, or a file of another kind).

export type DroppedKind = "picture" | "audio" | "video" | "other";

const PICTURE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);
const PICTURE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "webp", "gif"]);
const AUDIO_TYPES = new Set(["audio/mpeg", "audio/mp3", "audio/wav", "audio/x-wav", "audio/wave", "audio/ogg", "audio/aac", "audio/flac", "audio/x-flac", "audio/mp4", "audio/x-m4a"]);
const AUDIO_EXTENSIONS = new Set(["mp3", "wav", "ogg", "aac", "flac", "m4a"]);
const VIDEO_EXTENSIONS = new Set(["mp4", "mkv", "webm", "mov", "avi", "m4v", "ts", "flv"]);

const extensionOf = (name: string): string => /\.([^./\\]+)$/.exec(name)?.[1]?.toLowerCase() ?? "";

/** By the file's type, else its extension (some desktops drop files without a type). */
export function droppedKind(file: { name: string; type: string }): DroppedKind {
  const type = file.type.toLowerCase();
  const extension = extensionOf(file.name);
  if (PICTURE_TYPES.has(type) || (type === "" && PICTURE_EXTENSIONS.has(extension))) return "picture";
  if (AUDIO_TYPES.has(type) || ((type === "" || type === "application/octet-stream") && AUDIO_EXTENSIONS.has(extension))) return "audio";
  if (type.startsWith("video/") || ((type === "" || type === "application/octet-stream") && VIDEO_EXTENSIONS.has(extension))) return "video";
  return "other";
}

/** The dropped files by what they become, each list in drop order. */
export function sortDropped<F extends { name: string; type: string }>(files: readonly F[]): Record<DroppedKind, F[]> {
  const sorted: Record<DroppedKind, F[]> = { picture: [], audio: [], video: [], other: [] };
  for (const file of files) sorted[droppedKind(file)].push(file);
  return sorted;
}
