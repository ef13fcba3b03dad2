// The post builder: chosen channels and their per-network settings become the
// posts sent to the publishing service.
import { isNetworkId, splitNames, type NetworkConfig, type NetworkId, type NetworksMap } from "./networks";

/** A publishing profile of the workspace as the interface holds it. */
export interface PublishChannel {
  id: string;
  name: string;
  avatarUrl?: string;
  connectedAccounts: { id: string; platform: NetworkId; handle: string }[];
  networks: NetworksMap;
}

type Json = string | number | boolean | null | Json[] | { [key: string]: Json };
type JsonObject = { [key: string]: Json };

export interface PostPlatform {
  platform: string;
  accountId: string;
  platformSpecificData?: JsonObject;
}

/** One request to create a post; the first three keys travel along and the core ignores them. */
export interface PostPayload {
  channelId: string;
  channelName: string;
  schedule: "now" | "scheduled";
  content: string;
  platforms: PostPlatform[];
  mediaItems: { type: string; url: string }[];
  publishNow: boolean;
  scheduledFor?: string;
  timezone?: string;
  tiktokSettings?: JsonObject;
}

/** The post text of one network: its text and its hashtags, a blank line between. */
export function composeContent(config: NetworkConfig): string {
  return [config.text.trim(), config.hashtags.trim()].filter((part) => part !== "").join("\n\n");
}

export function scheduleKey(config: NetworkConfig): string {
  return config.schedule === "now" ? "now" : `s:${config.scheduledAt}`;
}

/** The system's time-zone name, or "UTC" when it cannot tell. */
export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

const trimmed = (value: string | undefined) => (value ?? "").trim();

function youtubeData(config: NetworkConfig): JsonObject {
  const data: JsonObject = {};
  const title = config.title.trim();
  if (title) data.title = title;
  if (config.visibility) data.visibility = config.visibility;
  if (config.extras.categoryId) data.categoryId = config.extras.categoryId;
  const playlistId = trimmed(config.extras.playlistId);
  if (playlistId) data.playlistId = playlistId;
  const firstComment = trimmed(config.extras.firstComment);
  if (firstComment) data.firstComment = firstComment;
  if (trimmed(config.extras.tags)) {
    data.tags = (config.extras.tags ?? "")
      .split(",")
      .map((tag) => tag.trim())
      .filter((tag) => tag !== "");
  }
  if (config.toggles.madeForKids === true) data.madeForKids = true;
  if (config.toggles.containsSyntheticMedia === true) data.containsSyntheticMedia = true;
  return data;
}

function instagramData(config: NetworkConfig): JsonObject {
  const data: JsonObject = {};
  if (config.postType === "reels" || config.postType === "story") data.contentType = config.postType;
  if (config.postType === "reels") {
    if (config.toggles.shareToFeed === false) data.shareToFeed = false;
    const audioName = trimmed(config.extras.audioName);
    if (audioName) data.audioName = audioName;
  }
  const firstComment = trimmed(config.extras.firstComment);
  if (firstComment) data.firstComment = firstComment;
  const collaborators = splitNames(config.extras.collaborators ?? "")
    .map((name) => name.replace(/^@/, ""))
    .filter((name) => name !== "");
  if (collaborators.length > 0) data.collaborators = collaborators;
  return data;
}

function genericData(config: NetworkConfig): JsonObject {
  const data: JsonObject = {};
  for (const key of ["title", "mentions", "link", "location", "visibility", "postType"] as const) {
    if (config[key] !== "") data[key] = config[key];
  }
  for (const [key, value] of Object.entries(config.toggles)) data[key] = value;
  for (const [key, value] of Object.entries(config.extras)) data[key] = value;
  return data;
}

export function platformSpecificData(network: NetworkId, config: NetworkConfig): JsonObject {
  switch (network) {
    case "youtube":
      return youtubeData(config);
    case "instagram":
      return instagramData(config);
    case "x": {
      const data: JsonObject = {};
      if (config.extras.replySettings) data.replySettings = config.extras.replySettings;
      if (config.toggles.longVideo === true) data.longVideo = true;
      return data;
    }
    case "tiktok":
      return {};
    default:
      return genericData(config);
  }
}

export function tiktokSettings(config: NetworkConfig): JsonObject {
  const settings: JsonObject = {
    privacy_level: config.extras.privacyLevel || "SELF_ONLY",
    allow_comment: config.toggles.allowComment !== false,
    allow_duet: config.toggles.allowDuet !== false,
    allow_stitch: config.toggles.allowStitch !== false,
    content_preview_confirmed: true,
    express_consent_given: true,
  };
  const commercial = config.extras.commercialContentType;
  if (commercial && commercial !== "none") settings.commercialContentType = commercial;
  if (config.toggles.videoMadeWithAi === true) settings.video_made_with_ai = true;
  return settings;
}

interface Member {
  accountId: string;
  network: NetworkId;
  config: NetworkConfig;
}

/**
 * One post per channel, schedule and composed text. Networks whose texts
 * differ go out apart, so each gets the text that was written (and checked) for it.
 */
export function buildPostPayloads(channels: readonly PublishChannel[], timeZone: string = systemTimeZone()): PostPayload[] {
  const payloads: PostPayload[] = [];
  for (const channel of channels) {
    const groups = new Map<string, Member[]>();
    for (const account of channel.connectedAccounts) {
      if (!isNetworkId(account.platform)) continue;
      const config = channel.networks[account.platform];
      if (!config?.enabled) continue;
      const key = `${scheduleKey(config)}\n${composeContent(config)}`;
      const members = groups.get(key) ?? [];
      if (members.length === 0) groups.set(key, members);
      members.push({ accountId: account.id, network: account.platform, config });
    }
    for (const members of groups.values()) {
      const first = members[0]!.config;
      const tiktok = members.find((member) => member.network === "tiktok");
      const payload: PostPayload = {
        channelId: channel.id,
        channelName: channel.name,
        schedule: first.schedule,
        content: composeContent(first),
        platforms: members.map((member) => {
          const data = platformSpecificData(member.network, member.config);
          return {
            platform: member.network,
            accountId: member.accountId,
            ...(Object.keys(data).length > 0 ? { platformSpecificData: data } : {}),
          };
        }),
        mediaItems: [],
        publishNow: first.schedule === "now",
        ...(tiktok ? { tiktokSettings: tiktokSettings(tiktok.config) } : {}),
      };
      if (first.schedule !== "now") {
        payload.scheduledFor = `${first.scheduledAt}:00`;
        payload.timezone = timeZone;
      }
      payloads.push(payload);
    }
  }
  return payloads;
}

/** Every enabled network of a channel's connected accounts (one per network). */
export function enabledNetworks(channel: PublishChannel): NetworkId[] {
  const seen: NetworkId[] = [];
  for (const account of channel.connectedAccounts) {
    if (channel.networks[account.platform]?.enabled && !seen.includes(account.platform)) seen.push(account.platform);
  }
  return seen;
}
