// `useCommandConfig`: the stored chat command settings, one per channel, kept
// by the core; the screens change them only through its commands.
import { useMemo } from "react";
import { invoke } from "../../core/bridge";
import { configKey, type ChannelCommandConfig } from "./chatCommands";
import { useCoreList } from "./coreList";

export interface CommandConfigApi {
  configs: ChannelCommandConfig[];
  byKey: ReadonlyMap<string, ChannelCommandConfig>;
  upsertChannel(config: ChannelCommandConfig): Promise<void>;
  removeChannel(id: string): Promise<void>;
}

export const commandConfigCommands = {
  upsertChannel: (config: ChannelCommandConfig) => invoke<void>("upsert_channel_config", { config }),
  removeChannel: (id: string) => invoke<void>("remove_channel_config", { id }),
};

export const indexConfigs = (configs: readonly ChannelCommandConfig[]): ReadonlyMap<string, ChannelCommandConfig> =>
  new Map(configs.map((config) => [configKey(config), config]));

export function useCommandConfig(): CommandConfigApi {
  const configs = useCoreList<ChannelCommandConfig>("get_command_config", "command-config://changed");
  const byKey = useMemo(() => indexConfigs(configs), [configs]);
  return { configs, byKey, ...commandConfigCommands };
}
