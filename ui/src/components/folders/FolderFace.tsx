import {
  Bookmark, Box, Camera, Clapperboard, Crown, Film, Flag, Flame, Folder as FolderIcon, FolderHeart, FolderOpen, Heart,
  Image, Mic, Music, Package, Sparkles, Star, Tag, Trophy, Video, type LucideIcon,
} from "lucide-react";
import type { CSSProperties } from "react";
import { folderColorLook, usesBlur, type FolderIconName } from "../../domains/folders/model";

export const FOLDER_ICON_COMPONENTS: Record<FolderIconName, LucideIcon> = {
  Folder: FolderIcon, FolderOpen, FolderHeart, Star, Heart, Bookmark, Tag, Flag, Trophy, Crown, Flame,
  Sparkles, Video, Film, Clapperboard, Music, Mic, Image, Camera, Package, Box,
};

export const folderIconOf = (name: string): LucideIcon => FOLDER_ICON_COMPONENTS[name as FolderIconName] ?? FolderIcon;

export interface FolderLook {
  color: string;
  fill: string;
  icon: string;
  iconColor: string;
}

/** The coloured face of a folder: its icon over a solid or blurred background. */
export function FolderFace({ look, size = 64, strokeWidth = 1.2, className = "folder-face" }: { look: FolderLook; size?: number; strokeWidth?: number; className?: string }) {
  const background = folderColorLook(look.color);
  const blur = usesBlur(look.color, look.fill);
  const Icon = folderIconOf(look.icon);
  const style: CSSProperties = { background: blur ? "var(--surface-2)" : background.background };
  return (
    <div className={className} style={style} data-fill={blur ? "blur" : "solid"} data-color={look.color}>
      {blur && background.glows && (
        <>
          <span className="folder-glow folder-glow-a" style={{ background: background.glows[0] }} />
          <span className="folder-glow folder-glow-b" style={{ background: background.glows[1] }} />
          <span className="folder-glow folder-glow-c" style={{ background: background.glows[2] }} />
        </>
      )}
      <Icon size={size} strokeWidth={strokeWidth} color={folderColorLook(look.iconColor).icon} aria-hidden="true" className="folder-face-icon" />
    </div>
  );
}
