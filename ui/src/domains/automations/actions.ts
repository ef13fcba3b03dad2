// The bodies of the cards that are not media work: organize cards, the wait card,
// the condition's rule and the publish card. Each answers a step outcome (or a
// publish answer); files are touched only through the core's commands.
import { i18n } from "../../i18n";
import type { Folder } from "../folders/model";
import type { LibraryItem } from "../library/model";
import { chosenNetworks, defaultNetworkConfig, makeDefaultNetworksMap, validateChannels, type NetworkConfig, type NetworkId } from "../publish/networks";
import { buildPostPayloads, type PublishChannel } from "../publish/posts";
import { contentTypeFor } from "../publish/zernio";
import type { AutomationCard } from "./model";
import { cardData } from "./registry";
import { isObject, type EngineLibrary, type EnginePublish, type StepOutcome } from "./runModel";
import { reasonText, runText } from "./runTexts";
import { resolveTitle, resolveVars } from "./vars";

const success = (reason: string | null = null): StepOutcome => ({ status: "success", reason });
const skipped = (reason: string | null): StepOutcome => ({ status: "skipped", reason });
const failed = (reason: string): StepOutcome => ({ status: "error", reason });

const textOf = (value: unknown): string => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));

/** A folder named by a card field: by id, else by exact name, else by name ignoring case. */
export function findFolder(folders: readonly Folder[], reference: unknown): Folder | null {
  const wanted = textOf(reference).trim();
  if (wanted === "") return null;
  const lower = wanted.toLowerCase();
  return folders.find((f) => f.id === wanted) ?? folders.find((f) => f.name === wanted) ?? folders.find((f) => f.name.toLowerCase() === lower) ?? null;
}

/** A decimal typed with a comma or a point; an empty text reads as 0. */
export function readDecimal(value: unknown): number {
  const text = textOf(value).trim().replace(",", ".");
  if (text === "") return 0;
  return /^[+-]?(\d+\.?\d*|\.\d+)$/.test(text) ? Number(text) : Number.NaN;
}

export async function itemSizeBytes(library: Pick<EngineLibrary, "itemFileInfo">, id: string): Promise<number | null> {
  try {
    const info = await library.itemFileInfo(id);
    return info?.exists === true && typeof info.sizeBytes === "number" ? info.sizeBytes : null;
  } catch {
    return null;
  }
}

function hostOf(sourceUrl: string): string {
  try {
    return new URL(sourceUrl).hostname.replace(/^www\./i, "");
  } catch {
    return sourceUrl;
  }
}

/** The condition card's rule on an item (size in bytes only for "condSize"). */
export function evaluateCondition(card: Pick<AutomationCard, "config">, item: Pick<LibraryItem, "title" | "durationSeconds" | "sourceUrl">, sizeBytes: number | null): boolean {
  const config = card.config;
  const field = textOf(config.condField) || "condDuration";
  if (field === "condName" || field === "condPlatform") {
    const wanted = textOf(config.condText).trim().toLowerCase();
    const own = field === "condName" ? item.title : item.sourceUrl ? hostOf(item.sourceUrl) : null;
    return wanted !== "" && typeof own === "string" && own.toLowerCase().includes(wanted);
  }
  if (field !== "condDuration" && field !== "condSize") return false;
  const value = field === "condDuration" ? item.durationSeconds : sizeBytes;
  if (typeof value !== "number" || !Number.isFinite(value)) return false;
  let limit = readDecimal(field === "condSize" ? config.condMegabytes : config.condSeconds);
  if (!Number.isFinite(limit)) return false;
  if (field === "condSize") limit *= 1024 * 1024;
  return (textOf(config.condOp) || "condGt") === "condGt" ? value > limit : value < limit;
}

export const MAX_WAIT_MINUTES = 1440;

export interface ActionInput {
  item: LibraryItem;
  /** The items the chain started from, less nothing: the body leaves the current item out itself. */
  origins: readonly LibraryItem[];
  library: EngineLibrary;
  alive: () => boolean;
  vars: Record<string, string>;
  now: () => number;
  sleep: (ms: number) => Promise<void>;
}

async function waitMinutes(card: AutomationCard, input: ActionInput): Promise<StepOutcome> {
  const minutes = readDecimal(card.config.minutes);
  if (!Number.isFinite(minutes) || minutes <= 0) return skipped(reasonText("noWait"));
  const end = input.now() + Math.min(minutes, MAX_WAIT_MINUTES) * 60_000;
  for (let left = end - input.now(); left > 0; left = end - input.now()) {
    if (!input.alive()) return skipped(reasonText("cancelled"));
    await input.sleep(Math.min(1000, left));
  }
  return input.alive() ? success() : skipped(reasonText("cancelled"));
}

async function moveOrigins(origins: readonly LibraryItem[], folder: Folder, library: EngineLibrary): Promise<StepOutcome> {
  let moved = 0;
  let refusal: string | null = null;
  for (const origin of origins) {
    const answer = await library.moveItemToFolder(origin.id, folder.id);
    if (answer?.moved === false) refusal = textOf(answer.reason) || refusal;
    else moved += 1;
  }
  if (moved === 0) return skipped(refusal ?? reasonText("notMoved"));
  return success(origins.length > 1 ? runText("movedSources", { count: moved }) : null);
}

/** The organize and wait bodies. Command failures throw with their own text. */
export async function runActionCard(card: AutomationCard, input: ActionInput): Promise<StepOutcome> {
  const { item, library } = input;
  const origins = input.origins.filter((origin) => origin.id !== item.id);
  switch (card.kind) {
    case "moveToFolder": {
      const folder = findFolder(library.folders(), card.config.folder);
      if (!folder) return failed(reasonText("folderMissing"));
      const answer = await library.moveItemToFolder(item.id, folder.id);
      if (answer?.moved === false) return skipped(textOf(answer.reason) || reasonText("notMoved"));
      return success();
    }
    case "copyTo": {
      const folder = findFolder(library.folders(), card.config.copyFolder);
      if (!folder) return failed(reasonText("folderMissing"));
      await library.copyItemToFolder(item.id, folder.id);
      return success();
    }
    case "rename": {
      const pattern = textOf(card.config.pattern).trim();
      if (pattern === "") return failed(reasonText("emptyPattern"));
      const title = resolveTitle(pattern, item, input.vars);
      if (title === item.title) return skipped(reasonText("sameTitle"));
      await library.renameItem(item.id, title);
      return success();
    }
    case "describe":
      return success(runText("describeNote"));
    case "moveSource": {
      if (origins.length === 0) return skipped(reasonText("noOutput"));
      const folder = findFolder(library.folders(), card.config.sourceFolder);
      if (!folder) return failed(reasonText("folderMissing"));
      return moveOrigins(origins, folder, library);
    }
    case "removeSource": {
      if (origins.length === 0) return skipped(reasonText("noOutput"));
      for (const origin of origins) await library.deleteItem(origin.id);
      return success(origins.length > 1 ? runText("removedSources", { count: origins.length }) : null);
    }
    case "wait":
      return waitMinutes(card, input);
    default:
      return failed(reasonText("unsupported"));
  }
}

// ---- publish ----

export interface PublishReviewState {
  answered: boolean;
  value: { titlePattern?: unknown; description?: unknown; hashtags?: unknown; networks?: unknown } | null;
}

export type PublishAnswer =
  | { kind: "review"; channels: PublishChannel[] }
  | { kind: "published"; count: number }
  | { kind: "skipped"; reason: "noNetworks" | "noAccounts" }
  | { kind: "error"; reason: string };

const blank = (value: unknown) => typeof value !== "string" || value.trim() === "";

const VISIBILITY: Record<string, string> = { visPrivate: "private", visUnlisted: "unlisted" };
const TEXT_DEFAULTS: Record<string, string> = { titlePattern: "{titulo}", description: "", hashtags: "" };

interface PublishInput {
  card: AutomationCard;
  describe: AutomationCard | null;
  item: LibraryItem;
  review: PublishReviewState;
  vars: Record<string, string>;
}

function networkSettings(input: PublishInput, platform: NetworkId, scheduled: boolean): NetworkConfig {
  const { card, describe, item, review, vars } = input;
  const reviewNetworks = isObject(review.value?.networks) ? review.value.networks : null;
  const cardNetworksData = cardData(card)?.networks;
  const own = reviewNetworks?.[platform] ?? (isObject(cardNetworksData) ? cardNetworksData[platform] : undefined);
  const saved: Partial<NetworkConfig> = isObject(own) ? (own as Partial<NetworkConfig>) : {};
  const field = (name: string): string => {
    const fromReview = review.value?.[name as keyof NonNullable<PublishReviewState["value"]>];
    const raw = !blank(fromReview) ? textOf(fromReview) : !blank(card.config[name]) ? textOf(card.config[name]) : describe && !blank(describe.config[name]) ? textOf(describe.config[name]) : (TEXT_DEFAULTS[name] ?? "");
    return raw === "" ? "" : resolveVars(raw, item, vars);
  };
  const title = !blank(saved.title) ? saved.title! : field("titlePattern") || item.title;
  const extras: Record<string, string> = { ...(isObject(saved.extras) ? (saved.extras as Record<string, string>) : {}) };
  // An automation posts to TikTok privately unless the card chose otherwise.
  if (platform === "tiktok" && blank(extras.privacyLevel)) extras.privacyLevel = "SELF_ONLY";
  return {
    ...defaultNetworkConfig(),
    ...saved,
    toggles: { ...(isObject(saved.toggles) ? saved.toggles : {}) },
    extras,
    enabled: true,
    schedule: scheduled ? "scheduled" : "now",
    scheduledAt: textOf(card.config.scheduleAt),
    text: !blank(saved.text) ? saved.text! : field("description"),
    title,
    hashtags: !blank(saved.hashtags) ? saved.hashtags! : field("hashtags"),
    visibility: !blank(saved.visibility) ? saved.visibility! : (VISIBILITY[textOf(card.config.visibility)] ?? "public"),
  };
}

const publishErrorText = (error: unknown): string => {
  const e = error as { detail?: unknown; reason?: unknown; message?: unknown };
  if (typeof e?.detail === "string" && e.detail !== "") return e.detail;
  if (typeof e?.reason === "string" && e.reason !== "") return e.reason;
  return typeof e?.message === "string" && e.message !== "" ? e.message : "unknown";
};

/** Posts the current video on the card's networks, or asks for a review first. Never throws. */
export async function runPublishCard(input: PublishInput, publish: EnginePublish): Promise<PublishAnswer> {
  const { card, item } = input;
  const chosen = chosenNetworks(textOf(card.config.networks));
  if (chosen.length === 0) return { kind: "skipped", reason: "noNetworks" };
  if (!item.fileName) return { kind: "error", reason: reasonText("noVideo") };
  const mode = textOf(card.config.pubMode) || "pubReview";
  const scheduled = mode === "pubSchedule" && textOf(card.config.scheduleAt).trim() !== "";
  let profiles: Awaited<ReturnType<EnginePublish["resolveChannels"]>>["profiles"];
  try {
    profiles = (await publish.resolveChannels()).profiles;
  } catch (error) {
    return { kind: "error", reason: error instanceof Error ? `${error.name}: ${error.message}` : textOf(error) };
  }
  const channels: PublishChannel[] = [];
  for (const profile of profiles) {
    const accounts = profile.accounts.filter((account) => (chosen as string[]).includes(account.platform));
    if (accounts.length === 0) continue;
    const networks = makeDefaultNetworksMap();
    for (const account of accounts) networks[account.platform as NetworkId] = networkSettings(input, account.platform as NetworkId, scheduled);
    channels.push({
      id: profile.id,
      name: profile.name,
      ...(profile.avatarUrl ? { avatarUrl: profile.avatarUrl } : {}),
      connectedAccounts: accounts.map((account) => ({ id: account.id, platform: account.platform as NetworkId, handle: account.handle })),
      networks,
    });
  }
  if (channels.length === 0) return { kind: "skipped", reason: "noAccounts" };
  if (mode === "pubReview" && !input.review.answered) return { kind: "review", channels };
  // A post the publish screen would refuse (over a limit, TikTok without consent) is not sent.
  const issues = [...validateChannels(channels).values()][0];
  if (issues && issues.length > 0) return { kind: "error", reason: i18n.t(issues[0]!.messageKey, { lng: "pt", ...issues[0]!.params }) };
  const posts = buildPostPayloads(channels);
  if (posts.length === 0) return { kind: "skipped", reason: "noNetworks" };
  let mediaUrl: string;
  try {
    mediaUrl = (await publish.uploadMedia(item.fileName, contentTypeFor(item.fileName))).publicUrl;
  } catch (error) {
    return { kind: "error", reason: publishErrorText(error) };
  }
  let sent = 0;
  let firstFailure: string | null = null;
  for (const post of posts) {
    try {
      await publish.createPost({ ...post, mediaItems: [{ type: "video", url: mediaUrl }] });
      sent += 1;
    } catch (error) {
      firstFailure ??= publishErrorText(error);
    }
  }
  if (sent === 0) return { kind: "error", reason: firstFailure ?? "unknown" };
  if (sent < posts.length) return { kind: "error", reason: reasonText("postsFailed", { failed: posts.length - sent, total: posts.length }) };
  return { kind: "published", count: sent };
}
