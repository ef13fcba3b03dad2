import { useEffect } from "react";
import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { ActivityEvent, ActivitySettings, ReportAnswer } from "./model";
import { activitySettingsStore, activityStore, readActivitySettings } from "./store";

export function clearActivityLog(): Promise<void> {
  return invoke<void>("clear_activity_log").then(() => activityStore.set([]));
}

export function setActivitySettings(settings: ActivitySettings): Promise<void> {
  return invoke<void>("set_activity_settings", { maxEvents: settings.maxEvents, maxAgeDays: settings.maxAgeDays }).then(() =>
    activitySettingsStore.set(settings),
  );
}

export const submitActivityReport = (id: string, locale: string) => invoke<ReportAnswer>("submit_activity_report", { id, locale });

export interface ActivityApi {
  /** Newest first; null until the core answered. */
  events: ActivityEvent[] | null;
  settings: ActivitySettings | null;
  clearLog: typeof clearActivityLog;
  setSettings: typeof setActivitySettings;
}

export function useActivity(): ActivityApi {
  const events = useStore(activityStore);
  const settings = useStore(activitySettingsStore);
  useEffect(readActivitySettings, []);
  return { events, settings, clearLog: clearActivityLog, setSettings: setActivitySettings };
}
