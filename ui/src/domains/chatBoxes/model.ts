// A chat box of an edit: its design, the design kept as a preset, the chat
// records it reads and the box it hands to `attach_editor_chat`.
import type { ChatBadge, ChatPart, ChatPlatform } from "../chat/event";

/** The box's own in and out animation, passed through to the render untouched. */
export interface RegionTransition {
  inKind: string;
  outKind: string;
  inDuration: number;
  outDuration: number;
  inEasing?: string;
  outEasing?: string;
  inZoom?: number;
  outZoom?: number;
  inDirection?: string;
  outDirection?: string;
}

export interface ChatBoxDraft {
  uid: string;
  name: string;
  accentColor?: string;
  /** Output seconds. */
  startSeconds: number;
  endSeconds: number;
  /** Fractions of the output frame. */
  x: number;
  y: number;
  width: number;
  height: number;
  delay: number;
  platform: "all" | ChatPlatform;
  deletedMode: "hide" | "dim" | "show";
  showPlatformIcons: boolean;
  twitchColor: string;
  kickColor: string;
  youtubeColor: string;
  showBadges: boolean;
  showReplies: boolean;
  showEvents: boolean;
  bgColor: string;
  bgOpacity: number;
  boxBlur: number;
  // Lengths below are pixels of a 1920-pixel-high output.
  boxRadius: number;
  padding: number;
  fontSize: number;
  textColor: string;
  nickFont: string;
  msgFont: string;
  msgBgColor: string;
  msgBgOpacity: number;
  msgRadius: number;
  msgGap: number;
  msgPadX: number;
  msgPadY: number;
  shadow: boolean;
  shadowColor: string;
  shadowBlur: number;
  shadowOffsetX: number;
  shadowOffsetY: number;
  shadowOpacity: number;
  msgBlur: number;
  entry: "instant" | "fade" | "slide-left" | "slide-up";
  entryMs: number;
  transition?: RegionTransition;
}

/** A saved design: the box without its identity and window. */
export type ChatBoxPreset = Omit<ChatBoxDraft, "uid" | "name" | "accentColor" | "startSeconds" | "endSeconds">;

/**
 * The blur in pixels (of a 1920-pixel-high output) at boxBlur 1, behind the whole box, and at msgBlur
 * 1, behind the message bubbles: the render's strength, so the preview shows what the render makes.
 */
export const CHAT_MAX_BLUR = 20;

/** The height all box lengths refer to. */
export const CHAT_REF_H = 1920;

export function defaultChatBox(uid: string, name: string, length?: number): ChatBoxDraft {
  return {
    uid,
    name,
    startSeconds: 0,
    endSeconds: length !== undefined && Number.isFinite(length) && length > 0 ? length : 60,
    x: 0.06,
    y: 0.34,
    width: 0.88,
    height: 0.58,
    delay: 0,
    platform: "all",
    deletedMode: "hide",
    showPlatformIcons: false,
    twitchColor: "#9146FF",
    kickColor: "#53FC18",
    youtubeColor: "#FF0033",
    showBadges: true,
    showReplies: true,
    showEvents: false,
    bgColor: "#000000",
    bgOpacity: 0.4,
    boxBlur: 0.4,
    boxRadius: 20,
    padding: 18,
    fontSize: 32,
    textColor: "#ffffff",
    nickFont: "",
    msgFont: "",
    msgBgColor: "#000000",
    msgBgOpacity: 0,
    msgRadius: 10,
    msgGap: 5,
    msgPadX: 10,
    msgPadY: 5,
    shadow: true,
    shadowColor: "#000000",
    shadowBlur: 4,
    shadowOffsetX: 0,
    shadowOffsetY: 2,
    shadowOpacity: 0.9,
    msgBlur: 0,
    entry: "fade",
    entryMs: 220,
  };
}

const IDENTITY = ["uid", "name", "accentColor", "startSeconds", "endSeconds"] as const;

export function toPreset(box: ChatBoxDraft): ChatBoxPreset {
  const preset: Record<string, unknown> = { ...box };
  for (const key of IDENTITY) delete preset[key];
  return preset as ChatBoxPreset;
}

/** The box with the design's fields laid over it; identity and window stay the box's. */
export function applyPreset(box: ChatBoxDraft, preset: Partial<ChatBoxPreset>): ChatBoxDraft {
  const design: Record<string, unknown> = { ...(preset ?? {}) };
  for (const key of IDENTITY) delete design[key];
  for (const key of Object.keys(design)) if (design[key] === undefined) delete design[key];
  return { ...box, ...design };
}

/** A stored badge: its image url is null where none was resolved. */
export type ChatRecordBadge = Omit<ChatBadge, "url"> & { url?: string | null };

/** The fields of a stored chat record a box reads; t is already on the output timeline. */
export interface ChatBoxRecord {
  kind: "msg" | "event" | "mod";
  t: number;
  platform?: string;
  id?: string;
  nick?: string;
  name?: string;
  color?: string | null;
  badges?: ChatRecordBadge[] | null;
  reply?: { id?: string; nick?: string; name?: string; text?: string } | null;
  text?: string | null;
  parts?: ChatPart[] | null;
  type?: string;
  action?: string;
  targetMsgId?: string | null;
  targetNick?: string | null;
}

export interface ChatFrameInput {
  path: string;
  start: number;
  end: number;
}

/** One box for `attach_editor_chat`. */
export interface ChatBoxInput {
  x: number;
  y: number;
  width: number;
  height: number;
  startSeconds: number;
  endSeconds: number;
  blur: number;
  blankPath: string;
  /** Only with a blur above 0. */
  maskPath?: string;
  transition?: RegionTransition;
  frames: ChatFrameInput[];
  /** The blur behind the message bubbles, 0..1, with the bubbles' masks over time. */
  msgBlur?: number;
  msgMasks?: ChatFrameInput[];
}
