// Lays out and draws chat messages, and one frame of a box: the rounded panel
// with its newest message at the bottom. Chat text only ever reaches the canvas
// through fillText, never as markup.
import { fillRoundedRect, roundedRectPath, withAlpha, type Ctx } from "../raster/canvas";
import type { ChatPlatform } from "../chat/event";
import { CHAT_REF_H, type ChatBoxDraft } from "./model";
import { frameAt, type ChatImage } from "./images";
import type { ShownRecord } from "./states";

export interface ChatLook {
  box: ChatBoxDraft;
  /** Output height / 1920. */
  s: number;
  images: ReadonlyMap<string, ChatImage>;
  /** The family of names and text when the box names none. */
  interfaceFont: string;
}

type Token =
  | { kind: "text"; text: string; font: string; color: string; width: number }
  | { kind: "image"; image: ChatImage; height: number; width: number }
  | { kind: "logo"; platform: ChatPlatform; color: string; height: number; width: number };

export interface MessageLayout {
  lines: { token: Token; x: number }[][];
  height: number;
  reply: string | null;
  d: number;
  faded: boolean;
  event: boolean;
}

const PLATFORMS: ChatPlatform[] = ["twitch", "kick", "youtube"];

export function chatScale(outHeight: number): number {
  return outHeight / CHAT_REF_H;
}

export function interfaceFontFamily(): string {
  if (typeof document === "undefined" || !document.body) return "sans-serif";
  return getComputedStyle(document.body).fontFamily || "sans-serif";
}

/** A chosen family as CSS: a single name is quoted, so any name the user gave stays one family. */
export function cssFamily(chosen: string, fallback: string): string {
  const name = chosen.trim();
  if (!name) return fallback;
  if (/[,'"]/.test(name)) return name;
  return `"${name.replace(/\\/g, "")}", ${fallback}`;
}

const family = (chosen: string, look: ChatLook) => cssFamily(chosen, look.interfaceFont);

// The canvas ignores a font or colour it cannot read and keeps the previous one: set a known one first.
function setFont(ctx: Ctx, font: string, fallback: string): void {
  ctx.font = fallback;
  ctx.font = font;
}
function setFill(ctx: Ctx, ...colors: string[]): void {
  ctx.fillStyle = "#ffffff";
  for (const color of colors) ctx.fillStyle = color;
}
const fontText = (size: number, fam: string, bold: boolean, italic: boolean) => `${italic ? "italic " : ""}${bold ? "600 " : ""}${size}px ${fam}`;

/** Text cut after each run of white space. */
const pieces = (text: string): string[] => text.match(/\S*\s+|\S+/g) ?? [];

function platformColor(box: ChatBoxDraft, platform: ChatPlatform): string {
  return platform === "twitch" ? box.twitchColor : platform === "kick" ? box.kickColor : box.youtubeColor;
}

export function layoutMessage(ctx: Ctx, shown: ShownRecord, look: ChatLook, textWidth: number): MessageLayout {
  const { box, s, images } = look;
  const record = shown.record;
  const event = record.kind === "event";
  const d = box.fontSize * s * (event ? 0.9 : 1);
  const faded = shown.faded;
  const nickFont = fontText(d, family(box.nickFont, look), true, faded);
  const msgFont = fontText(d, family(box.msgFont, look), false, faded);
  const tokens: Token[] = [];
  const imageToken = (image: ChatImage, height: number) =>
    tokens.push({ kind: "image", image, height, width: height * (image.width / Math.max(1, image.height)) + 0.12 * d });
  const textTokens = (text: string, font: string, color: string) => {
    setFont(ctx, font, fontText(d, look.interfaceFont, false, faded));
    for (const piece of pieces(text)) tokens.push({ kind: "text", text: piece, font, color, width: ctx.measureText(piece).width });
  };
  const platform = PLATFORMS.find((p) => p === record.platform);
  if (box.showPlatformIcons && platform) {
    const height = 0.95 * box.fontSize * s;
    tokens.push({ kind: "logo", platform, color: platformColor(box, platform), height, width: height + 0.12 * d });
  }
  if (box.showBadges && !event) {
    for (const badge of record.badges ?? []) {
      const image = badge?.url ? images.get(badge.url) : undefined;
      if (image) imageToken(image, box.fontSize * s);
    }
  }
  const name = record.name || record.nick || "";
  const nameColor = record.color || box.textColor;
  if (event) {
    textTokens(`${name} `, nickFont, nameColor);
    textTokens(record.text || record.type || "", msgFont, box.textColor);
  } else {
    textTokens(name, nickFont, nameColor);
    textTokens(": ", msgFont, box.textColor);
    if (record.parts && record.parts.length > 0) {
      for (const part of record.parts) {
        if (part.type === "emote") {
          const image = part.url ? images.get(part.url) : undefined;
          if (image) imageToken(image, 1.3 * box.fontSize * s);
          else textTokens(part.name ?? "", msgFont, box.textColor);
        } else textTokens(part.content ?? "", msgFont, box.textColor);
      }
    } else textTokens(record.text ?? "", msgFont, box.textColor);
  }

  const lines: { token: Token; x: number }[][] = [[]];
  let x = 0;
  for (const token of tokens) {
    const line = lines[lines.length - 1]!;
    if (line.length > 0 && x + token.width > textWidth) {
      lines.push([{ token, x: 0 }]);
      x = token.width;
    } else {
      line.push({ token, x });
      x += token.width;
    }
  }
  const reply = box.showReplies && !event && record.reply ? `↳ ${record.reply.name || record.reply.nick || ""}: ${record.reply.text ?? ""}` : null;
  const replyHeight = reply !== null ? 0.8 * d * 1.3 : 0;
  const height = replyHeight + lines.length * 1.35 * d + 2 * box.msgPadY * s;
  return { lines, height, reply, d, faded, event };
}

function drawLogo(ctx: Ctx, platform: ChatPlatform, color: string, x: number, y: number, size: number): void {
  ctx.save();
  setFill(ctx, color);
  fillRoundedRect(ctx, x, y, size, size, size * 0.22);
  ctx.fillStyle = platform === "kick" ? "#000000" : "#ffffff";
  ctx.beginPath();
  if (platform === "youtube") {
    ctx.moveTo(x + size * 0.38, y + size * 0.3);
    ctx.lineTo(x + size * 0.72, y + size * 0.5);
    ctx.lineTo(x + size * 0.38, y + size * 0.7);
    ctx.closePath();
  } else if (platform === "twitch") {
    ctx.rect(x + size * 0.38, y + size * 0.28, size * 0.09, size * 0.26);
    ctx.rect(x + size * 0.58, y + size * 0.28, size * 0.09, size * 0.26);
  } else {
    ctx.rect(x + size * 0.25, y + size * 0.22, size * 0.16, size * 0.56);
    ctx.moveTo(x + size * 0.41, y + size * 0.5);
    ctx.lineTo(x + size * 0.66, y + size * 0.22);
    ctx.lineTo(x + size * 0.8, y + size * 0.22);
    ctx.lineTo(x + size * 0.55, y + size * 0.5);
    ctx.lineTo(x + size * 0.8, y + size * 0.78);
    ctx.lineTo(x + size * 0.66, y + size * 0.78);
    ctx.closePath();
  }
  ctx.fill();
  ctx.restore();
}

/** Draws a laid-out message with its bottom at `bottom`, over the inner width from `left`. */
export function drawMessage(ctx: Ctx, layout: MessageLayout, look: ChatLook, left: number, innerWidth: number, bottom: number, animMs: number): void {
  const { box, s } = look;
  const top = bottom - layout.height;
  const padX = box.msgPadX * s;
  const padY = box.msgPadY * s;
  const d = layout.d;
  ctx.save();
  if (layout.faded) ctx.globalAlpha = 0.4;
  const base = ctx.globalAlpha;
  const bubbleOpacity = layout.event ? 0.1 : box.msgBgOpacity;
  if (bubbleOpacity > 0) {
    ctx.globalAlpha = base * bubbleOpacity;
    setFill(ctx, layout.event ? "#ffffff" : box.msgBgColor);
    fillRoundedRect(ctx, left, top, innerWidth, layout.height, box.msgRadius * s);
    ctx.globalAlpha = base;
  }
  if (box.shadow) {
    ctx.shadowColor = withAlpha(box.shadowColor, box.shadowOpacity);
    ctx.shadowBlur = box.shadowBlur * s;
    ctx.shadowOffsetX = box.shadowOffsetX * s;
    ctx.shadowOffsetY = box.shadowOffsetY * s;
  }
  let y = top + padY;
  const textLeft = left + padX;
  const textWidth = innerWidth - 2 * padX;
  if (layout.reply !== null) {
    const size = 0.8 * d;
    setFont(ctx, fontText(size, family(box.msgFont, look), false, layout.faded), fontText(size, look.interfaceFont, false, layout.faded));
    let text = layout.reply;
    let shortened = false;
    while (text.length > 2 && ctx.measureText(shortened ? `${text}…` : text).width > textWidth) {
      text = text.slice(0, -2);
      shortened = true;
    }
    ctx.globalAlpha = base * 0.7;
    setFill(ctx, box.textColor);
    ctx.textBaseline = "alphabetic";
    ctx.fillText(shortened ? `${text}…` : text, textLeft, y + (size * 1.3) / 2 + 0.35 * size);
    ctx.globalAlpha = base;
    y += size * 1.3;
  }
  const lineHeight = 1.35 * d;
  ctx.textBaseline = "alphabetic";
  layout.lines.forEach((line, i) => {
    const middle = y + (i + 0.5) * lineHeight;
    for (const { token, x } of line) {
      if (token.kind === "text") {
        setFont(ctx, token.font, fontText(d, look.interfaceFont, false, layout.faded));
        setFill(ctx, box.textColor, token.color);
        ctx.fillText(token.text, textLeft + x, middle + 0.35 * d);
      } else if (token.kind === "image") {
        const w = token.height * (token.image.width / Math.max(1, token.image.height));
        ctx.drawImage(frameAt(token.image, animMs), textLeft + x, middle - token.height / 2, w, token.height);
      } else drawLogo(ctx, token.platform, token.color, textLeft + x, middle - token.height / 2, token.height);
    }
  });
  ctx.restore();
}

/** How far a message is into its entrance: 0 just shown, 1 settled. */
export type EntranceOf = (shown: ShownRecord) => number;

/** The box's entrance at progress r as opacity and offset in pixels. */
export function entranceLook(box: ChatBoxDraft, r: number, width: number, height: number): { alpha: number; dx: number; dy: number } {
  if (box.entry === "instant" || r >= 1) return { alpha: 1, dx: 0, dy: 0 };
  const e = 1 - (1 - Math.min(Math.max(r, 0), 1)) ** 3;
  if (box.entry === "slide-left") return { alpha: e, dx: -(1 - e) * 0.3 * width, dy: 0 };
  if (box.entry === "slide-up") return { alpha: e, dx: 0, dy: (1 - e) * height };
  return { alpha: e, dx: 0, dy: 0 };
}

export interface StackedMessage {
  shown: ShownRecord;
  layout: MessageLayout;
  /** Where the message's bubble ends, from the frame's top. */
  bottom: number;
}

/** The visible messages that show in a W × H frame, from the newest at the bottom upwards. */
export function stackMessages(ctx: Ctx, W: number, H: number, look: ChatLook, visible: readonly ShownRecord[]): StackedMessage[] {
  const { box, s } = look;
  const inset = box.padding * s;
  const textWidth = W - 2 * inset - 2 * box.msgPadX * s;
  const stacked: StackedMessage[] = [];
  let cursor = H - inset;
  for (let i = visible.length - 1; i >= 0; i--) {
    const layout = layoutMessage(ctx, visible[i]!, look, textWidth);
    if (cursor - layout.height < -H) break;
    stacked.push({ shown: visible[i]!, layout, bottom: cursor });
    cursor -= layout.height + box.msgGap * s;
    // Whatever lies above the frame's top is clipped away anyway.
    if (cursor <= 0) break;
  }
  return stacked;
}

export interface Bubble {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
  /** The message's entrance: its opacity 0..1. */
  alpha: number;
}

/** The bubbles of the shown messages in frame pixels, moved by their entrances when given. */
export function messageBubbles(ctx: Ctx, W: number, H: number, look: ChatLook, visible: readonly ShownRecord[], entrance?: EntranceOf): Bubble[] {
  const { box, s } = look;
  const inset = box.padding * s;
  const width = W - 2 * inset;
  return stackMessages(ctx, W, H, look, visible).map(({ shown, layout, bottom }) => {
    const enter = entrance ? entranceLook(box, entrance(shown), width, layout.height) : { alpha: 1, dx: 0, dy: 0 };
    return { x: inset + enter.dx, y: bottom - layout.height + enter.dy, width, height: layout.height, radius: box.msgRadius * s, alpha: enter.alpha };
  });
}

/** The mask of the blur behind the messages: black, with the settled bubbles in white inside the panel. */
export function drawBubbleMask(ctx: Ctx, W: number, H: number, look: ChatLook, bubbles: readonly Bubble[]): void {
  ctx.save();
  ctx.fillStyle = "#000000";
  ctx.fillRect(0, 0, W, H);
  ctx.beginPath();
  roundedRectPath(ctx, 0, 0, W, H, look.box.boxRadius * look.s);
  ctx.clip();
  ctx.fillStyle = "#ffffff";
  for (const bubble of bubbles) fillRoundedRect(ctx, bubble.x, bubble.y, bubble.width, bubble.height, bubble.radius);
  ctx.restore();
}

/**
 * One frame of a box: the panel, then the visible messages from the newest upwards. The editor's
 * live preview also plays each message's entrance (the render's frames show them settled), and
 * may draw it in two passes: the panel with the settled messages once, the entering ones per frame.
 */
export function drawChatFrame(
  ctx: Ctx,
  W: number,
  H: number,
  look: ChatLook,
  visible: readonly ShownRecord[],
  animMs: number,
  entrance?: EntranceOf,
  pass?: "settled" | "entering",
): void {
  const { box, s } = look;
  ctx.save();
  ctx.beginPath();
  roundedRectPath(ctx, 0, 0, W, H, box.boxRadius * s);
  ctx.clip();
  if (box.bgOpacity > 0 && pass !== "entering") {
    ctx.globalAlpha = Math.min(1, box.bgOpacity);
    setFill(ctx, "#000000", box.bgColor);
    ctx.fillRect(0, 0, W, H);
    ctx.globalAlpha = 1;
  }
  const inset = box.padding * s;
  const innerWidth = W - 2 * inset;
  for (const { shown, layout, bottom } of stackMessages(ctx, W, H, look, visible)) {
    const enter = entrance ? entranceLook(box, entrance(shown), innerWidth, layout.height) : null;
    const moving = !!enter && (enter.alpha < 1 || enter.dx !== 0 || enter.dy !== 0);
    if ((pass === "settled" && moving) || (pass === "entering" && !moving)) {
      // Drawn in the other pass; its place in the stack still counts.
    } else if (enter && moving) {
      ctx.save();
      ctx.globalAlpha *= enter.alpha;
      ctx.translate(enter.dx, enter.dy);
      drawMessage(ctx, layout, look, inset, innerWidth, bottom, animMs);
      ctx.restore();
    } else drawMessage(ctx, layout, look, inset, innerWidth, bottom, animMs);
  }
  ctx.restore();
}

/** The mask of a blurred box: black, with the panel's rounded rectangle in white. */
export function drawChatMask(ctx: Ctx, W: number, H: number, box: ChatBoxDraft, s: number): void {
  ctx.fillStyle = "#000000";
  ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = "#ffffff";
  fillRoundedRect(ctx, 0, 0, W, H, box.boxRadius * s);
}
