// The placeholders rename, text and publish cards fill in from an item, and the
// cleaning a title from a pattern goes through before it becomes a name.
import type { LibraryItem } from "../library/model";

export type VarItem = Pick<LibraryItem, "title"> &
  Partial<Pick<LibraryItem, "date" | "durationSeconds" | "sourceUrl" | "chatChannels" | "clipChannels">>;

const CHANNEL_KEY = /^(twitch|kick|youtube):(.+)$/i;

function channelKey(item: VarItem): { platform: string; channel: string } | null {
  for (const key of [item.chatChannels?.[0], item.clipChannels?.[0]]) {
    if (typeof key !== "string") continue;
    const match = CHANNEL_KEY.exec(key.trim());
    if (match && match[2]!.trim() !== "") return { platform: match[1]!.toLowerCase(), channel: match[2]!.trim().toLowerCase() };
  }
  return null;
}

function sourceHost(item: VarItem): string | null {
  if (!item.sourceUrl) return null;
  try {
    const host = new URL(item.sourceUrl).hostname.toLowerCase();
    return host === "" ? null : host.replace(/^www\./, "");
  } catch {
    return null;
  }
}

const firstLabel = (host: string) => host.split(".")[0] ?? "";

function platformOf(item: VarItem): string {
  const key = channelKey(item);
  if (key) return key.platform;
  const host = sourceHost(item);
  if (!host) return "";
  if (host.includes("twitch")) return "twitch";
  if (host.includes("kick")) return "kick";
  if (host.includes("youtu")) return "youtube";
  return firstLabel(host);
}

const two = (n: number) => String(n).padStart(2, "0");

function durationText(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "";
  const total = Math.max(0, Math.round(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return `${h}h${two(m)}m`;
  if (m > 0) return `${m}m${two(s)}s`;
  return `${s}s`;
}

/** The item's variables: titulo, canal, plataforma, data, hora, duracao. */
export function itemVariables(item: VarItem): Record<string, string> {
  const date = item.date ? new Date(item.date) : null;
  const valid = date !== null && !Number.isNaN(date.getTime());
  const host = sourceHost(item);
  return {
    titulo: item.title,
    canal: channelKey(item)?.channel ?? (host ? firstLabel(host) : ""),
    plataforma: platformOf(item),
    data: valid ? `${two(date.getDate())}-${two(date.getMonth() + 1)}-${date.getFullYear()}` : "",
    hora: valid ? `${two(date.getHours())}h${two(date.getMinutes())}` : "",
    duracao: durationText(item.durationSeconds),
  };
}

/** Every {name} that is a variable is replaced; other braces stay as written. */
export function resolveVars(text: string, item: VarItem, extra: Record<string, string> = {}): string {
  const vars = { ...itemVariables(item), ...extra };
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => (Object.hasOwn(vars, name) ? vars[name]! : whole));
}

function stripEnds(text: string): string {
  let out = text.trim();
  while (/^[-.]/.test(out)) out = out.slice(1).trim();
  while (/[-.]$/.test(out)) out = out.slice(0, -1).trim();
  return out;
}

/** A pattern's title safe as a file name: no < > : " / \ | ? *, single spaces, no leading or trailing dots and hyphens. */
export function resolveTitle(text: string, item: VarItem, extra: Record<string, string> = {}): string {
  const cleaned = resolveVars(text, item, extra)
    .trim()
    .replace(/[<>:"/\\|?*]/g, "")
    // Control characters cannot be part of a name either.
    .replace(/[\u0000-\u001f\u007f]/g, " ")
    .replace(/\s{2,}/g, " ");
  const result = stripEnds(cleaned);
  return result === "" ? item.title : result;
}
