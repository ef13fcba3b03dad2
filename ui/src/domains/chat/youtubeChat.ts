// YouTube live chat as a poll loop over the core's commands: the core fetches,
// this keeps the continuation and the client identity, turns the platform's
// actions into chat lines and paces the polls (the push signaller may hurry
// them, never closer than 900 ms apart).
import { errorText, invoke, listen } from "../../core/bridge";
import { asObject, asText, parseJsonText } from "./event";

export type YouTubePart = { type: "text"; text: string } | { type: "emoji"; url: string; label: string };

export interface YouTubeBadge {
  label: string;
  url?: string;
}

export interface YouTubeLine {
  kind: "message" | "superchat" | "sticker" | "membership" | "gift";
  id: string;
  ts: number;
  author: string;
  badges: YouTubeBadge[];
  owner: boolean;
  moderator: boolean;
  member: boolean;
  parts: YouTubePart[];
  /** Superchats and stickers. */
  amount: string | null;
  /** Memberships and gifts. */
  headline: string | null;
}

export type YouTubeRemoval = { kind: "delete"; targetItemId: string } | { kind: "banAuthor"; externalChannelId: string };

export interface ReadChatHandlers {
  lines?: (lines: YouTubeLine[]) => void;
  removals?: (removals: YouTubeRemoval[]) => void;
  /** YouTube refused this computer; reading goes on by itself after `delayMs`. */
  blocked?: (delayMs: number) => void;
  status?: (online: boolean) => void;
  end?: (reason: "ended" | "unavailable") => void;
}

export const BLOCKED_RETRY_MS = 300_000;
export const MIN_POLL_GAP_MS = 900;
const MAX_FAILURES = 5;
const SEEN_IDS = 5000;

/** Whether a refusal is YouTube turning this computer away. */
export const isBlockedError = (error: unknown): boolean => errorText(error).startsWith("BLOCKED:");

/** A set that forgets its oldest entries beyond `limit`. */
export class RecentIds {
  private readonly ids = new Set<string>();
  constructor(private readonly limit: number) {}
  /** False when the id was already there. */
  add(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > this.limit) this.ids.delete(this.ids.values().next().value as string);
    return true;
  }
}

const lastThumbnail = (image: unknown): string | null => {
  const thumbnails = asObject(image).thumbnails;
  if (!Array.isArray(thumbnails) || thumbnails.length === 0) return null;
  return asText(asObject(thumbnails[thumbnails.length - 1]).url);
};
const accessibilityLabel = (value: unknown): string | null => asText(asObject(asObject(asObject(value).accessibility).accessibilityData).label);

/** A text object of the platform: its simpleText or its runs' texts. */
export function textOf(value: unknown): string | null {
  const object = asObject(value);
  const simple = asText(object.simpleText);
  if (simple !== null) return simple;
  if (!Array.isArray(object.runs)) return null;
  return object.runs.map((run) => asText(asObject(run).text) ?? "").join("");
}

function partsOf(message: unknown): YouTubePart[] {
  const runs = asObject(message).runs;
  const parts: YouTubePart[] = [];
  for (const value of Array.isArray(runs) ? runs : []) {
    const run = asObject(value);
    const text = asText(run.text);
    if (text !== null) {
      parts.push({ type: "text", text });
      continue;
    }
    const emoji = asObject(run.emoji);
    const url = lastThumbnail(emoji.image);
    if (url === null) continue;
    const shortcuts = Array.isArray(emoji.shortcuts) ? emoji.shortcuts : [];
    const label = asText(shortcuts[0]) ?? accessibilityLabel(emoji.image) ?? asText(emoji.emojiId) ?? "";
    parts.push({ type: "emoji", url, label });
  }
  return parts;
}

function lineOf(
  kind: YouTubeLine["kind"],
  renderer: Record<string, unknown>,
  id: unknown,
  fields: Partial<Pick<YouTubeLine, "parts" | "amount" | "headline">>,
): YouTubeLine {
  const author = textOf(renderer.authorName)?.trim().replace(/^@/, "") || "?";
  const micros = Number(renderer.timestampUsec);
  const line: YouTubeLine = {
    kind,
    id: asText(id) || `${Date.now()}-${Math.random()}`,
    ts: Number.isFinite(micros) && micros > 0 ? Math.round(micros / 1000) : Date.now(),
    author,
    badges: [],
    owner: false,
    moderator: false,
    member: false,
    parts: [],
    amount: null,
    headline: null,
    ...fields,
  };
  for (const value of Array.isArray(renderer.authorBadges) ? renderer.authorBadges : []) {
    const badge = asObject(asObject(value).liveChatAuthorBadgeRenderer);
    const icon = asText(asObject(badge.icon).iconType);
    if (icon === "OWNER") line.owner = true;
    if (icon === "MODERATOR") line.moderator = true;
    const url = badge.customThumbnail === undefined ? null : lastThumbnail(badge.customThumbnail);
    if (badge.customThumbnail !== undefined) line.member = true;
    const label = asText(badge.tooltip) || accessibilityLabel(badge) || icon || "";
    if (label !== "" || url !== null) line.badges.push(url === null ? { label } : { label, url });
  }
  return line;
}

/** The line or removal of one chat action, or null for actions it does not know. */
export function parseAction(action: unknown): YouTubeLine | YouTubeRemoval | null {
  const a = asObject(action);
  const deleted = asText(asObject(a.markChatItemAsDeletedAction).targetItemId);
  if (deleted !== null) return { kind: "delete", targetItemId: deleted };
  const banned = asText(asObject(a.markChatItemsByAuthorAsDeletedAction).externalChannelId);
  if (banned !== null) return { kind: "banAuthor", externalChannelId: banned };
  const item = asObject(asObject(a.addChatItemAction).item);
  let r = asObject(item.liveChatTextMessageRenderer);
  if (item.liveChatTextMessageRenderer) return lineOf("message", r, r.id, { parts: partsOf(r.message) });
  r = asObject(item.liveChatPaidMessageRenderer);
  if (item.liveChatPaidMessageRenderer) return lineOf("superchat", r, r.id, { parts: partsOf(r.message), amount: textOf(r.purchaseAmountText) });
  r = asObject(item.liveChatPaidStickerRenderer);
  if (item.liveChatPaidStickerRenderer) {
    const url = lastThumbnail(r.sticker);
    const parts: YouTubePart[] = url === null ? [] : [{ type: "emoji", url, label: accessibilityLabel(r.sticker) ?? "" }];
    return lineOf("sticker", r, r.id, { parts, amount: textOf(r.purchaseAmountText) });
  }
  r = asObject(item.liveChatMembershipItemRenderer);
  if (item.liveChatMembershipItemRenderer)
    return lineOf("membership", r, r.id, { parts: partsOf(r.message), headline: textOf(r.headerPrimaryText) ?? textOf(r.headerSubtext) });
  r = asObject(item.liveChatSponsorshipsGiftPurchaseAnnouncementRenderer);
  if (item.liveChatSponsorshipsGiftPurchaseAnnouncementRenderer) {
    const header = asObject(asObject(r.header).liveChatSponsorshipsHeaderRenderer);
    return lineOf("gift", { timestampUsec: r.timestampUsec, ...header }, r.id, { headline: textOf(header.primaryText) });
  }
  r = asObject(item.liveChatSponsorshipsGiftRedemptionAnnouncementRenderer);
  if (item.liveChatSponsorshipsGiftRedemptionAnnouncementRenderer) return lineOf("gift", r, r.id, { headline: textOf(r.message) });
  return null;
}

interface LiveChatContext {
  apiKey: string;
  clientName: string;
  clientVersion: string;
}

const contextOf = (value: unknown): LiveChatContext | null => {
  const c = asObject(value);
  const apiKey = asText(c.apiKey);
  const clientName = asText(c.clientName);
  const clientVersion = asText(c.clientVersion);
  return apiKey !== null && clientName !== null && clientVersion !== null ? { apiKey, clientName, clientVersion } : null;
};

// An answer of another shape than the core's is a failed call.
const UNEXPECTED = "Resposta inesperada do chat do YouTube";

/** Reads one video's live chat until it ends or `stop` is called; answers `stop`. */
export function readChat(videoId: string, handlers: ReadChatHandlers, useSignaller: boolean): () => void {
  let continuation: string | null = null;
  let context: LiveChatContext | null = null;
  let failures = 0;
  const seen = new RecentIds(SEEN_IDS);
  let busy = false;
  let lastPollStart = -Infinity;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  let unlisten: () => void = () => {};

  const schedule = (ms: number) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void poll();
    }, ms);
  };

  const finish = (reason?: "ended" | "unavailable") => {
    if (stopped) return;
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    unlisten();
    if (useSignaller) void invoke("yt_signaler_stop", { videoId }).catch(() => undefined);
    handlers.status?.(false);
    if (reason) handlers.end?.(reason);
  };

  const poll = async () => {
    if (stopped || busy) return;
    busy = true;
    lastPollStart = Date.now();
    try {
      let page: Record<string, unknown>;
      try {
        if (continuation === null || context === null) {
          const opened = asObject(parseJsonText(await invoke<string>("yt_open_chat", { videoId })));
          const openedContext = contextOf(opened.context);
          const token = asText(opened.continuation);
          if (openedContext === null || !token) throw UNEXPECTED;
          context = openedContext;
          continuation = token;
        }
        const answer = parseJsonText(await invoke<string>("yt_poll_chat", { continuation, ...context }));
        if (answer === null || typeof answer !== "object" || Array.isArray(answer)) throw UNEXPECTED;
        page = answer as Record<string, unknown>;
      } catch (error) {
        if (stopped) return;
        continuation = null;
        context = null;
        if (isBlockedError(error)) {
          handlers.blocked?.(BLOCKED_RETRY_MS);
          handlers.status?.(false);
          schedule(BLOCKED_RETRY_MS);
          return;
        }
        failures += 1;
        handlers.status?.(false);
        if (failures >= MAX_FAILURES) finish("unavailable");
        else schedule(Math.min(2000 * 2 ** failures, 30_000));
        return;
      }
      if (stopped) return;
      failures = 0;
      handlers.status?.(true);
      const lines: YouTubeLine[] = [];
      const removals: YouTubeRemoval[] = [];
      for (const action of Array.isArray(page.actions) ? page.actions : []) {
        const parsed = parseAction(action);
        if (parsed === null) continue;
        if (parsed.kind === "delete" || parsed.kind === "banAuthor") removals.push(parsed);
        else if (seen.add(parsed.id)) lines.push(parsed);
      }
      // Lines first, so a removal in the same batch finds its message.
      if (lines.length > 0) handlers.lines?.(lines);
      if (removals.length > 0) handlers.removals?.(removals);
      const next = asText(page.continuation);
      if (!next) {
        finish("ended");
        return;
      }
      continuation = next;
      const timeout = typeof page.timeoutMs === "number" && Number.isFinite(page.timeoutMs) ? page.timeoutMs : 5000;
      schedule(Math.max(timeout, MIN_POLL_GAP_MS));
    } finally {
      busy = false;
    }
  };

  if (useSignaller) {
    unlisten = listen<unknown>("youtube-signaler://push", (payload) => {
      if (stopped || busy || payload !== videoId) return;
      const since = Date.now() - lastPollStart;
      if (since >= MIN_POLL_GAP_MS) {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        void poll();
      } else schedule(MIN_POLL_GAP_MS - since);
    });
    void invoke("yt_signaler_start", { videoId }).catch(() => undefined);
  }
  void poll();
  return () => finish();
}
