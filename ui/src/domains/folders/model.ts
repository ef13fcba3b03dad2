/** A library folder (`list_folders`, payload list of "folders://changed"). */
export interface Folder {
  id: string;
  name: string;
  color: string;
  fill: string;
  icon: string;
  iconColor: string;
  /** The folder's own place on disk for its items' media, or none. */
  customPath: string | null;
  createdAt: number;
  sortOrder: number;
}

/** Answer of `move_item_to_folder`. */
export interface MoveAnswer {
  moved: boolean;
  reason: string | null;
}

export interface CreateFolderArgs {
  name: string;
  color: string;
  fill: string;
  icon: string;
  iconColor: string;
  customPath?: string;
}

export interface UpdateFolderArgs {
  id: string;
  name?: string;
  color?: string;
  fill?: string;
  icon?: string;
  iconColor?: string;
  /** Empty text clears it. */
  customPath?: string;
}

export type DeleteFolderMode = "keepItems" | "deleteItems";

/** Answer of `get_folder_info`. */
export interface FolderInfo {
  itemCount: number;
  totalSizeBytes: number;
  path: string | null;
}

/** An item listed in a folder whose files lie outside it (`list_folder_strays`). */
export interface FolderStray {
  id: string;
  title: string;
  sizeBytes: number;
  busy: boolean;
}

/** Answer of `organize_folder_files`. */
export interface OrganizeAnswer {
  moved: number;
  failed: string[];
}

/** Answer of `get_item_file_info`. */
export interface ItemFileInfo {
  exists: boolean;
  path: string | null;
  fileName: string | null;
  sizeBytes: number;
  modifiedMs: number | null;
  media: { durationSeconds?: number | null; width?: number | null; height?: number | null } | null;
}

export const FOLDER_COLORS = [
  "neutral", "inverse", "red", "rose", "pink", "fuchsia", "purple", "violet", "indigo", "blue",
  "sky", "cyan", "teal", "emerald", "green", "lime", "yellow", "amber", "orange",
] as const;
export type FolderColor = (typeof FOLDER_COLORS)[number];

export const FOLDER_ICONS = [
  "Folder", "FolderOpen", "FolderHeart", "Star", "Heart", "Bookmark", "Tag", "Flag", "Trophy", "Crown", "Flame",
  "Sparkles", "Video", "Film", "Clapperboard", "Music", "Mic", "Image", "Camera", "Package", "Box",
] as const;
export type FolderIconName = (typeof FOLDER_ICONS)[number];

export const DEFAULT_FOLDER_COLOR: FolderColor = "neutral";
export const DEFAULT_FOLDER_FILL = "solid";
export const DEFAULT_FOLDER_ICON: FolderIconName = "Folder";
export const DEFAULT_FOLDER_ICON_COLOR: FolderColor = "neutral";

// Light, dark and middle shades of each palette colour.
const SHADES: Record<Exclude<FolderColor, "neutral" | "inverse">, [string, string, string]> = {
  red: ["#fca5a5", "#b91c1c", "#ef4444"],
  rose: ["#fda4af", "#be123c", "#f43f5e"],
  pink: ["#f9a8d4", "#be185d", "#ec4899"],
  fuchsia: ["#f0abfc", "#a21caf", "#d946ef"],
  purple: ["#d8b4fe", "#7e22ce", "#a855f7"],
  violet: ["#c4b5fd", "#6d28d9", "#8b5cf6"],
  indigo: ["#a5b4fc", "#4338ca", "#6366f1"],
  blue: ["#93c5fd", "#1d4ed8", "#3b82f6"],
  sky: ["#7dd3fc", "#0369a1", "#0ea5e9"],
  cyan: ["#67e8f9", "#0e7490", "#06b6d4"],
  teal: ["#5eead4", "#0f766e", "#14b8a6"],
  emerald: ["#6ee7b7", "#047857", "#10b981"],
  green: ["#86efac", "#15803d", "#22c55e"],
  lime: ["#bef264", "#4d7c0f", "#84cc16"],
  yellow: ["#fde047", "#a16207", "#eab308"],
  amber: ["#fcd34d", "#b45309", "#f59e0b"],
  orange: ["#fdba74", "#c2410c", "#f97316"],
};

export interface FolderColorLook {
  background: string;
  /** Light, dark and middle glows of the blur fill; none for neutral and inverse. */
  glows: [string, string, string] | null;
  icon: string;
  ring: string;
  swatch: string;
}

const withAlpha = (hex: string, alpha: number) =>
  `${hex}${Math.round(alpha * 255).toString(16).padStart(2, "0")}`;

export function folderColorLook(color: string): FolderColorLook {
  if (color === "inverse") {
    return { background: "var(--fg)", glows: null, icon: "var(--bg)", ring: "var(--fg)", swatch: "var(--fg)" };
  }
  const shades = SHADES[color as keyof typeof SHADES];
  if (!shades) return { background: "var(--surface-2)", glows: null, icon: "var(--fg)", ring: "var(--border)", swatch: "var(--surface-2)" };
  const [light, dark, middle] = shades;
  return { background: withAlpha(middle, 0.2), glows: [light, dark, middle], icon: light, ring: withAlpha(middle, 0.6), swatch: middle };
}

/** Blur takes effect only for a colour with glows. */
export const usesBlur = (color: string, fill: string): boolean => fill === "blur" && folderColorLook(color).glows !== null;
