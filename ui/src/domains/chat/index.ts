// Live chat of Twitch, Kick and YouTube, read through one pool of readers.
export * from "./event";
export { chatPoolKey, parseChannelKey, pinnedVideoFromUrl, type ChannelRef } from "./keys";
export { subscribeChat, chatPoolSize, type ChatListener } from "./pool";
export { connectKickChat, listenKickChatStatus, kickChatTrouble, type KickChatStatus, type KickChatTrouble } from "./kick";
export { probeLive, readChat, isBlockedError, youtubeColor, type LiveProbeResult } from "./youtube";
