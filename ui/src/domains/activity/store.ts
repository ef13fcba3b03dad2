import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { DEFAULT_ACTIVITY_SETTINGS, type ActivityEvent, type ActivitySettings } from "./model";

const asList = (events: unknown): ActivityEvent[] => (Array.isArray(events) ? (events as ActivityEvent[]) : []);

/** The log, newest first; null until the first answer (a refused read gives an empty list). */
export const activityStore = coreStore<ActivityEvent[] | null, unknown>({
  read: () =>
    invoke<ActivityEvent[]>("get_activity_log").then(asList, (error: unknown) => {
      console.error("get_activity_log failed", error);
      return [];
    }),
  event: "activity://changed",
  fromEvent: asList,
  initial: null,
  outside: [],
});

/** The retention limits; null until read. No event carries them, so they are read once per page. */
export const activitySettingsStore = valueStore<ActivitySettings | null>(insideShell() ? null : DEFAULT_ACTIVITY_SETTINGS);

let settingsRead = false;

export function readActivitySettings(): void {
  if (settingsRead) return;
  settingsRead = true;
  if (!insideShell()) {
    activitySettingsStore.set(DEFAULT_ACTIVITY_SETTINGS);
    return;
  }
  invoke<ActivitySettings>("get_activity_settings").then(
    (settings) => activitySettingsStore.set(settings),
    (error: unknown) => console.error("get_activity_settings failed", error),
  );
}
