// The outside services the interface itself reaches, in one table. In
// automation mode the desktop layer may hand a page loopback stand-ins for
// them (its QV_SERVICE_URLS entries) as `window.__qvServiceUrls`.

export const ENDPOINTS = {
  /** Twitch chat: IRC over a secure WebSocket. */
  "twitch-irc": "wss://irc-ws.chat.twitch.tv:443",
  "twitch-emotes": "https://static-cdn.jtvnw.net/emoticons/v2",
  "kick-emotes": "https://files.kick.com/emotes",
  /** Kick's web API: a channel's user id and subscriber badges. */
  "kick-api": "https://kick.com",
  "7tv-api": "https://7tv.io",
  "bttv-api": "https://api.betterttv.net",
  "bttv-emotes": "https://cdn.betterttv.net/emote",
} as const;

export type EndpointKey = keyof typeof ENDPOINTS;

declare global {
  interface Window {
    __qvServiceUrls?: Partial<Record<string, string>>;
  }
}

// A stand-in is taken only when it points at the loopback interface.
const LOOPBACK = /^(?:wss?|https?):\/\/127\.0\.0\.1(?:[:/]|$)/;

export function endpoint(key: EndpointKey): string {
  const given = typeof window === "undefined" ? undefined : window.__qvServiceUrls?.[key];
  return typeof given === "string" && LOOPBACK.test(given) ? given.replace(/\/+$/, "") : ENDPOINTS[key];
}
