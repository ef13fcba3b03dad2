// The ten networks a post can go to, the settings of one network for one
// post, character counting and the checks each network asks for.

export type NetworkId =
  | "youtube"
  | "instagram"
  | "tiktok"
  | "x"
  | "linkedin"
  | "facebook"
  | "threads"
  | "pinterest"
  | "reddit"
  | "bluesky";

export interface FieldOption {
  value: string;
  labelKey: string;
}

export type NetworkField =
  | { kind: "title"; placeholderKey: string; max?: number; required?: boolean }
  | { kind: "visibility"; options: FieldOption[] }
  | { kind: "postType"; labelKey?: string; options: FieldOption[] }
  | { kind: "enumExtra"; key: string; labelKey: string; options: FieldOption[]; required?: boolean }
  | { kind: "extra"; key: string; labelKey: string; placeholderKey?: string; max?: number }
  | { kind: "toggle"; key: string; labelKey: string; defaultOn?: boolean }
  | { kind: "hashtags" }
  | { kind: "mentions" }
  | { kind: "link"; placeholderKey: string }
  | { kind: "location" };

export interface NetworkSpec {
  id: NetworkId;
  label: string;
  /** A CSS colour; "currentColor" follows the theme's foreground. */
  color: string;
  textLabelKey: string;
  textPlaceholderKey: string;
  textLimit?: number;
  fields: NetworkField[];
}

const opt = (value: string, labelKey: string): FieldOption => ({ value, labelKey });
const F = "publish.fields.";
const O = "publish.options.";

const TITLE_PLACEHOLDER = `${F}titlePlaceholder`;
const FIRST_COMMENT = (max?: number): NetworkField => ({
  kind: "extra",
  key: "firstComment",
  labelKey: `${F}firstComment`,
  placeholderKey: `${F}firstCommentPlaceholder`,
  ...(max === undefined ? {} : { max }),
});

export const NETWORKS: readonly NetworkSpec[] = [
  {
    id: "youtube",
    label: "YouTube",
    color: "#FF0000",
    textLabelKey: `${F}description`,
    textPlaceholderKey: `${F}descriptionPlaceholder`,
    textLimit: 5000,
    fields: [
      { kind: "title", placeholderKey: TITLE_PLACEHOLDER, max: 100, required: true },
      { kind: "visibility", options: [opt("public", `${O}public`), opt("unlisted", `${O}unlisted`), opt("private", `${O}private`)] },
      {
        kind: "enumExtra",
        key: "categoryId",
        labelKey: `${F}category`,
        options: ["1", "10", "17", "20", "22", "23", "24", "25", "26", "27", "28"].map((id) => opt(id, `${O}category.c${id}`)),
      },
      { kind: "extra", key: "tags", labelKey: `${F}tags`, placeholderKey: `${F}tagsPlaceholder`, max: 500 },
      { kind: "extra", key: "playlistId", labelKey: `${F}playlist`, placeholderKey: `${F}playlistPlaceholder` },
      FIRST_COMMENT(10000),
      { kind: "toggle", key: "madeForKids", labelKey: `${F}madeForKids` },
      { kind: "toggle", key: "containsSyntheticMedia", labelKey: `${F}containsSyntheticMedia` },
    ],
  },
  {
    id: "instagram",
    label: "Instagram",
    color: "#E1306C",
    textLabelKey: `${F}caption`,
    textPlaceholderKey: `${F}captionPlaceholder`,
    textLimit: 2200,
    fields: [
      { kind: "postType", labelKey: `${F}contentType`, options: [opt("", `${O}feed`), opt("reels", `${O}reels`), opt("story", `${O}story`)] },
      { kind: "hashtags" },
      { kind: "toggle", key: "shareToFeed", labelKey: `${F}shareToFeed`, defaultOn: true },
      { kind: "extra", key: "audioName", labelKey: `${F}audioName`, placeholderKey: `${F}audioNamePlaceholder` },
      { kind: "extra", key: "collaborators", labelKey: `${F}collaborators`, placeholderKey: `${F}collaboratorsPlaceholder` },
      FIRST_COMMENT(),
    ],
  },
  {
    id: "tiktok",
    label: "TikTok",
    color: "#69C9D0",
    textLabelKey: `${F}caption`,
    textPlaceholderKey: `${F}captionPlaceholder`,
    textLimit: 2200,
    fields: [
      {
        kind: "enumExtra",
        key: "privacyLevel",
        labelKey: `${F}privacy`,
        required: true,
        options: [
          opt("PUBLIC_TO_EVERYONE", `${O}public`),
          opt("MUTUAL_FOLLOW_FRIENDS", `${O}mutualFriends`),
          opt("FOLLOWER_OF_CREATOR", `${O}followers`),
          opt("SELF_ONLY", `${O}selfOnly`),
        ],
      },
      { kind: "toggle", key: "allowComment", labelKey: `${F}allowComment`, defaultOn: true },
      { kind: "toggle", key: "allowDuet", labelKey: `${F}allowDuet`, defaultOn: true },
      { kind: "toggle", key: "allowStitch", labelKey: `${F}allowStitch`, defaultOn: true },
      {
        kind: "enumExtra",
        key: "commercialContentType",
        labelKey: `${F}commercial`,
        options: [opt("none", `${O}commercialNone`), opt("brand_organic", `${O}brandOrganic`), opt("brand_content", `${O}brandContent`)],
      },
      { kind: "toggle", key: "videoMadeWithAi", labelKey: `${F}videoMadeWithAi` },
      { kind: "toggle", key: "consent", labelKey: `${F}consent` },
    ],
  },
  {
    id: "x",
    label: "X",
    color: "currentColor",
    textLabelKey: `${F}text`,
    textPlaceholderKey: `${F}postPlaceholder`,
    textLimit: 280,
    fields: [
      {
        kind: "enumExtra",
        key: "replySettings",
        labelKey: `${F}replySettings`,
        options: [
          opt("", `${O}replyAnyone`),
          opt("following", `${O}replyFollowing`),
          opt("mentionedUsers", `${O}replyMentioned`),
          opt("subscribers", `${O}replySubscribers`),
          opt("verified", `${O}replyVerified`),
        ],
      },
      { kind: "toggle", key: "longVideo", labelKey: `${F}longVideo` },
    ],
  },
  {
    id: "linkedin",
    label: "LinkedIn",
    color: "#0A66C2",
    textLabelKey: `${F}text`,
    textPlaceholderKey: `${F}postPlaceholder`,
    textLimit: 3000,
    fields: [{ kind: "visibility", options: [opt("public", `${O}public`), opt("connections", `${O}connections`)] }, { kind: "hashtags" }],
  },
  {
    id: "facebook",
    label: "Facebook",
    color: "#1877F2",
    textLabelKey: `${F}text`,
    textPlaceholderKey: `${F}postPlaceholder`,
    fields: [
      { kind: "location" },
      { kind: "link", placeholderKey: `${F}linkPlaceholder` },
      { kind: "visibility", options: [opt("public", `${O}public`), opt("friends", `${O}friends`), opt("private", `${O}private`)] },
    ],
  },
  {
    id: "threads",
    label: "Threads",
    color: "currentColor",
    textLabelKey: `${F}text`,
    textPlaceholderKey: `${F}postPlaceholder`,
    textLimit: 500,
    fields: [{ kind: "mentions" }, { kind: "link", placeholderKey: `${F}linkPlaceholder` }],
  },
  {
    id: "pinterest",
    label: "Pinterest",
    color: "#E60023",
    textLabelKey: `${F}description`,
    textPlaceholderKey: `${F}descriptionPlaceholder`,
    textLimit: 800,
    fields: [
      { kind: "title", placeholderKey: TITLE_PLACEHOLDER },
      { kind: "link", placeholderKey: `${F}linkPlaceholder` },
      { kind: "extra", key: "board", labelKey: `${F}board`, placeholderKey: `${F}boardPlaceholder` },
    ],
  },
  {
    id: "reddit",
    label: "Reddit",
    color: "#FF4500",
    textLabelKey: `${F}body`,
    textPlaceholderKey: `${F}bodyPlaceholder`,
    fields: [
      { kind: "title", placeholderKey: TITLE_PLACEHOLDER, max: 300, required: true },
      { kind: "extra", key: "subreddit", labelKey: `${F}subreddit`, placeholderKey: `${F}subredditPlaceholder` },
      { kind: "extra", key: "flair", labelKey: `${F}flair`, placeholderKey: `${F}flairPlaceholder` },
    ],
  },
  {
    id: "bluesky",
    label: "Bluesky",
    color: "#0085FF",
    textLabelKey: `${F}text`,
    textPlaceholderKey: `${F}postPlaceholder`,
    textLimit: 300,
    fields: [{ kind: "mentions" }],
  },
];

export const NETWORKS_BY_ID: Readonly<Record<NetworkId, NetworkSpec>> = Object.fromEntries(
  NETWORKS.map((spec) => [spec.id, spec]),
) as Record<NetworkId, NetworkSpec>;

export const NETWORK_IDS: readonly NetworkId[] = NETWORKS.map((spec) => spec.id);

export function isNetworkId(value: unknown): value is NetworkId {
  return typeof value === "string" && Object.hasOwn(NETWORKS_BY_ID, value);
}

/** One network's settings for one post. */
export interface NetworkConfig {
  enabled: boolean;
  schedule: "now" | "scheduled";
  /** Local time as "YYYY-MM-DDTHH:MM". */
  scheduledAt: string;
  text: string;
  title: string;
  hashtags: string;
  mentions: string;
  link: string;
  location: string;
  visibility: string;
  postType: string;
  toggles: Record<string, boolean>;
  extras: Record<string, string>;
}

export type NetworksMap = Record<NetworkId, NetworkConfig>;

const pad = (value: number) => String(value).padStart(2, "0");

/** A local time in the form of a date-time box: "YYYY-MM-DDTHH:MM". */
export function localDateTime(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function defaultNetworkConfig(now: Date = new Date()): NetworkConfig {
  return {
    enabled: false,
    schedule: "now",
    scheduledAt: localDateTime(new Date(now.getTime() + 60 * 60 * 1000)),
    text: "",
    title: "",
    hashtags: "",
    mentions: "",
    link: "",
    location: "",
    visibility: "",
    postType: "",
    toggles: {},
    extras: {},
  };
}

/** Every network off, posting now, the schedule box one hour ahead. */
export function makeDefaultNetworksMap(now: Date = new Date()): NetworksMap {
  return Object.fromEntries(NETWORK_IDS.map((id) => [id, defaultNetworkConfig(now)])) as NetworksMap;
}

const URL_PATTERN = /https?:\/\/\S*/g;
const X_URL_WEIGHT = 23;

/** The counted length of a post text on a network. */
export function effectiveCharCount(network: string, text: string): number {
  if (network !== "x") return text.length;
  let urls = 0;
  const rest = text.replace(URL_PATTERN, () => {
    urls += 1;
    return "";
  });
  // UTF-16 length: a character outside the BMP (most emoji) counts 2.
  return rest.length + urls * X_URL_WEIGHT;
}

export interface ValidationIssue {
  messageKey: string;
  params: Record<string, string | number>;
  /** "text", "title", or "extras."/"toggles." and the field's key. */
  field: string;
}

/** Names written with commas or blanks between them. */
export function splitNames(value: string): string[] {
  return value
    .trim()
    .split(/[\s,]+/)
    .filter((name) => name.length > 0);
}

const IG_MAX_COLLABORATORS = 3;

/** The problems of one network's settings, in rule order. */
export function validateNetwork(network: string, config: NetworkConfig): ValidationIssue[] {
  if (!isNetworkId(network)) return [];
  const spec = NETWORKS_BY_ID[network];
  const issues: ValidationIssue[] = [];
  if (spec.textLimit !== undefined) {
    const count = effectiveCharCount(network, config.text);
    if (count > spec.textLimit) {
      issues.push({ messageKey: "publish.validation.textTooLong", params: { count, limit: spec.textLimit }, field: "text" });
    }
  }
  for (const field of spec.fields) {
    if (field.kind === "title") {
      if (field.required && config.title.trim() === "") {
        issues.push({ messageKey: "publish.validation.titleRequired", params: {}, field: "title" });
      } else if (field.max !== undefined && config.title.length > field.max) {
        issues.push({
          messageKey: "publish.validation.titleTooLong",
          params: { count: config.title.length, limit: field.max },
          field: "title",
        });
      }
    } else if (field.kind === "extra" && field.max !== undefined) {
      const length = (config.extras[field.key] ?? "").length;
      if (length > field.max) {
        issues.push({ messageKey: "publish.validation.extraTooLong", params: { count: length, limit: field.max }, field: `extras.${field.key}` });
      }
    } else if (field.kind === "enumExtra" && field.required && (config.extras[field.key] ?? "") === "") {
      issues.push({ messageKey: "publish.validation.enumRequired", params: {}, field: `extras.${field.key}` });
    }
  }
  if (network === "tiktok" && config.toggles.consent !== true) {
    issues.push({ messageKey: "publish.validation.tiktokConsentRequired", params: {}, field: "toggles.consent" });
  }
  if (network === "instagram" && splitNames(config.extras.collaborators ?? "").length > IG_MAX_COLLABORATORS) {
    issues.push({ messageKey: "publish.validation.igCollaboratorsLimit", params: {}, field: "extras.collaborators" });
  }
  return issues;
}

/** The parts of a channel that validation and the post builder read. */
export interface ChannelNetworks {
  id: string;
  connectedAccounts: readonly { id: string; platform: string; handle: string }[];
  networks: NetworksMap;
}

/** "channel:network" → issues, for every enabled network of a connected account that has any. */
export function validateChannels(channels: readonly ChannelNetworks[]): Map<string, ValidationIssue[]> {
  const found = new Map<string, ValidationIssue[]>();
  for (const channel of channels) {
    for (const account of channel.connectedAccounts) {
      if (!isNetworkId(account.platform)) continue;
      const config = channel.networks[account.platform];
      const key = `${channel.id}:${account.platform}`;
      if (!config?.enabled || found.has(key)) continue;
      const issues = validateNetwork(account.platform, config);
      if (issues.length > 0) found.set(key, issues);
    }
  }
  return found;
}

/** The networks a card's list of labels chooses, in catalogue order. */
export function chosenNetworks(list: string): NetworkId[] {
  const names = new Set(
    list
      .split(",")
      .map((part) => part.trim().toLowerCase())
      .filter((part) => part.length > 0),
  );
  return NETWORKS.filter((spec) => names.has(spec.label.toLowerCase())).map((spec) => spec.id);
}

export type CardNetworkSettings = Partial<Record<string, Partial<NetworkConfig>>>;

/** A card's settings for its chosen networks: defaults, the stored record over them, enabled. */
export function cardNetworksMap(list: string, stored: CardNetworkSettings | null | undefined, now: Date = new Date()): NetworksMap {
  const map = makeDefaultNetworksMap(now);
  for (const id of chosenNetworks(list)) {
    const own = stored?.[id];
    map[id] = { ...map[id], ...(own && typeof own === "object" ? own : {}), enabled: true };
  }
  return map;
}

/** The chosen networks of a publish card that miss something, with their issues. */
export function publishIssues(list: string, stored: CardNetworkSettings | null | undefined): { id: NetworkId; issues: ValidationIssue[] }[] {
  const map = cardNetworksMap(list, stored);
  return chosenNetworks(list)
    .map((id) => ({ id, issues: validateNetwork(id, map[id]) }))
    .filter((entry) => entry.issues.length > 0);
}
