// Captured-shape answers of the emote services and Kick's channel API, and a
// fetch stand-in that serves them by path (everything else answers 404).

const sevenTvEmote = (id: string, name: string, files: string[], inData = true) => {
  const host = { url: `//cdn.7tv.app/emote/${id}`, files: files.map((file) => ({ name: file, static_name: file.replace(/\.(\w+)$/, "_static.$1"), width: 64, height: 64, frame_count: 1, size: 2048, format: file.endsWith(".webp") ? "WEBP" : "AVIF" })) };
  return inData
    ? { id, name, flags: 0, timestamp: 1686000000000, actor_id: null, data: { id, name, flags: 0, lifecycle: 3, state: ["LISTED"], listed: true, animated: false, host } }
    : { id, name, flags: 0, host };
};

export const SEVEN_TV_GLOBAL = {
  id: "01HKQT8EWR000ESSWF3625XCS4",
  name: "Global Emotes",
  flags: 0,
  tags: [],
  immutable: true,
  privileged: true,
  emotes: [
    sevenTvEmote("60ae958e229664e8667aea38", "EZ", ["1x.avif", "1x.webp", "2x.avif", "2x.webp", "3x.webp", "4x.webp"]),
    sevenTvEmote("60aea4074b1ea4526d3c97a5", "Clap", ["1x.avif", "3x.webp", "1x.webp"]),
    sevenTvEmote("60ae4ec30e35477634988c18", "PepeHands", ["4x.avif", "3x.avif"]),
    sevenTvEmote("60ae4ec30e35477634988c19", "Semarquivos", []),
    // The same name again: the later entry stands.
    sevenTvEmote("6101f3b4e64bdb0e6e29c2b9", "EZ", ["1x.webp"]),
  ],
  emote_count: 5,
  capacity: 5,
};

export const sevenTvUser = (platform: string, id: string) => ({
  id: "01GB7ZHZ3G0002SH4N3Z3Q1HPN",
  platform: platform.toUpperCase(),
  username: "canal",
  emote_set_id: "01GB7ZJ8JG0002SH4N3Z3Q1HPP",
  emote_set: { id: "01GB7ZJ8JG0002SH4N3Z3Q1HPP", name: `canal's Emotes (${id})`, emotes: [sevenTvEmote("63071b80942ffb69e13d700f", "catJAM", ["1x.webp", "2x.webp"], false), sevenTvEmote("60ae958e229664e8667aea39", "Clap", ["2x.webp"])] },
});

export const BTTV_GLOBAL = [
  { id: "54fa925e01e468494b85b54d", code: "OhMyGoodness", imageType: "png", animated: false, userId: "5561169bd6b9d206222a8c19", modifier: false },
  { id: "54fa8f1401e468494b85b537", code: ":tf:", imageType: "png", animated: false, userId: "5561169bd6b9d206222a8c19", modifier: false },
  { id: "566c9fde65dbbdab32ec053e", code: "EZ", imageType: "png", animated: false, userId: "5561169bd6b9d206222a8c19", modifier: false },
];

export const BTTV_CHANNEL = {
  id: "5a3dd8c1c9b2a53b54cbd8b8",
  bots: [],
  avatar: "https://static-cdn.jtvnw.net/jtv_user_pictures/canal-profile_image-300x300.png",
  channelEmotes: [{ id: "5e76d338d6581c3724c0f0b2", code: "catJAM", imageType: "gif", animated: true, userId: "5a3dd8c1c9b2a53b54cbd8b8" }],
  sharedEmotes: [{ id: "5f1b0186cf6d2144653d2970", code: "monkaGIGA", imageType: "gif", animated: true, user: { id: "5", name: "x", displayName: "X", providerId: "9" } }],
};

export const KICK_CHANNEL = {
  id: 668,
  user_id: 676,
  slug: "canal",
  is_banned: false,
  playback_url: "https://fa723fc1b171.us-west-2.playback.live-video.net/api/video/v1/x.m3u8",
  subscriber_badges: [
    { id: 1, channel_id: 668, months: 1, badge_image: { srcset: "", src: "https://files.kick.com/channel_subscriber_badges/1/original" } },
    { id: 3, channel_id: 668, months: 12, badge_image: { srcset: "", src: "https://files.kick.com/channel_subscriber_badges/3/original" } },
    { id: 2, channel_id: 668, months: 6, badge_image: { srcset: "", src: "https://files.kick.com/channel_subscriber_badges/2/original" } },
    { id: 4, channel_id: 668, months: "x", badge_image: { src: "https://files.kick.com/ignored" } },
  ],
  user: { id: 676, username: "Canal" },
};

export interface FetchLog {
  url: string;
  credentials: RequestCredentials | undefined;
}

/** A fetch that answers the captured shapes by URL; `hold` keeps answers until `release`. */
export function emoteFetch(overrides: Record<string, unknown> = {}) {
  const log: FetchLog[] = [];
  const held: Array<() => void> = [];
  let holding = false;
  const table: Record<string, unknown> = {
    "https://7tv.io/v3/emote-sets/global": SEVEN_TV_GLOBAL,
    "https://api.betterttv.net/3/cached/emotes/global": BTTV_GLOBAL,
    "https://7tv.io/v3/users/twitch/42": sevenTvUser("twitch", "42"),
    "https://api.betterttv.net/3/cached/users/twitch/42": BTTV_CHANNEL,
    "https://kick.com/api/v2/channels/canal": KICK_CHANNEL,
    "https://7tv.io/v3/users/kick/676": sevenTvUser("kick", "676"),
    ...overrides,
  };
  const fetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = String(input);
    log.push({ url, credentials: init?.credentials });
    const answer = () => (url in table ? new Response(JSON.stringify(table[url]), { status: 200, headers: { "content-type": "application/json" } }) : new Response("not found", { status: 404 }));
    if (!holding) return Promise.resolve(answer());
    return new Promise((resolve) => held.push(() => resolve(answer())));
  };
  return {
    fetch,
    log,
    hold: () => (holding = true),
    release: () => {
      holding = false;
      for (const run of held.splice(0)) run();
    },
  };
}
