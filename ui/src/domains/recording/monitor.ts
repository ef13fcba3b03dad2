// The live monitor as the interface sees it: the followed channels, the
// probing rotation and the operations of the monitor dialog.
import { useEffect, useState } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";
import type { ChannelPlatform } from "./channelKeys";
import { useCoreList } from "./coreList";

export type ChannelStatus = "unknown" | "offline" | "online" | "recording" | "error";

export interface MonitoredChannel {
  id: string;
  platform: ChannelPlatform;
  handle: string;
  url: string;
  label: string;
  enabled: boolean;
  status?: ChannelStatus;
  /** Seconds since the epoch. */
  lastCheckedAt?: number | null;
  lastError?: string | null;
  recordChat?: boolean;
  chatChannels?: string[];
  clipCommands?: boolean;
  markCommands?: boolean;
  clipChannels?: string[];
  markChannels?: string[];
  maxHeight?: number | null;
  extractAutomationId?: string | null;
  endAutomationId?: string | null;
  avatarUrl?: string | null;
}

export interface ChannelSettings {
  label: string;
  recordChat: boolean;
  chatChannels: string[];
  clipCommands: boolean;
  markCommands: boolean;
  clipChannels: string[];
  markChannels: string[];
  maxHeight: number | null;
  extractAutomationId: string | null;
  endAutomationId: string | null;
}

export interface AddChannelArgs {
  platform: ChannelPlatform;
  input: string;
  label: string | null;
  recordChat: boolean;
  clipCommands: boolean;
  markCommands: boolean;
  maxHeight: number | null;
}

export interface LiveMonitorProgress {
  justChecked?: string | null;
  nextUp?: string | null;
  secondsUntilNext?: number | null;
}

export const monitorCommands = {
  add: (args: AddChannelArgs) => invoke<MonitoredChannel>("add_monitored_channel", { ...args }),
  update: (id: string, settings: ChannelSettings) => invoke<void>("update_monitored_channel", { id, settings }),
  remove: (id: string) => invoke<void>("remove_monitored_channel", { id }),
  toggle: (id: string) => invoke<void>("toggle_monitored_channel", { id }),
};

export function useLiveMonitor(): { channels: MonitoredChannel[]; progress: LiveMonitorProgress | null } {
  const channels = useCoreList<MonitoredChannel>("get_live_monitor", "live-monitor://changed");
  const [progress, setProgress] = useState<LiveMonitorProgress | null>(null);
  useEffect(() => {
    if (!insideShell()) return;
    return listen<LiveMonitorProgress>("live-monitor://progress", (payload) => {
      if (payload && typeof payload === "object") setProgress({ ...payload });
    });
  }, []);
  return { channels, progress };
}

export const MANY_CHANNELS = 10;

/** The card's "checked ... ago" text: a translation key and its number; null when never checked. */
export function checkedAgo(lastCheckedAt: number | null | undefined, nowSeconds: number): { key: string; n: number } | null {
  if (lastCheckedAt === null || lastCheckedAt === undefined) return null;
  const seconds = Math.max(0, Math.floor(nowSeconds - lastCheckedAt));
  if (seconds < 10) return { key: "monitoring.card.justNow", n: 0 };
  if (seconds < 60) return { key: "monitoring.card.secondsAgo", n: seconds };
  if (seconds < 3600) return { key: "monitoring.card.minutesAgo", n: Math.floor(seconds / 60) };
  return { key: "monitoring.card.hoursAgo", n: Math.floor(seconds / 3600) };
}

export function filterChannels(channels: readonly MonitoredChannel[], filter: string): MonitoredChannel[] {
  const query = filter.trim().toLowerCase();
  if (query === "") return [...channels];
  return channels.filter((channel) => channel.label.toLowerCase().includes(query) || channel.url.toLowerCase().includes(query));
}

/** The avatar's stand-in letter. */
export const avatarLetter = (label: string): string => (label.trim()[0] ?? "?").toUpperCase();
