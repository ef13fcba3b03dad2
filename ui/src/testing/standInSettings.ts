// The stand-in core's settings part: content folder and storage, Esc flags,
// download credentials, performance, caption preferences and the activity
// log, with the texts the real commands answer.
import type { ActivityEvent, ActivitySettings, ReportAnswer } from "../domains/activity/model";
import { DEFAULT_PERFORMANCE } from "../domains/performance/model";
import type { LibraryStandInState } from "./standInLibrary";

export interface SettingsStandInState {
  defaultContentPath: string;
  storage: { usedBytes: number; totalBytes: number; freeBytes: number; breakdown: Array<{ key: string; bytes: number }> };
  modalEsc: { segment: boolean; merge: boolean; trim: boolean; editor: boolean };
  twitchTokenSet: boolean;
  performance: Record<string, string>;
  cpuCores: number;
  captionPrefs: { model: Record<string, unknown> | null; style: unknown };
  activity: ActivityEvent[];
  activitySettings: ActivitySettings;
  reportAnswer: ReportAnswer;
  /** What `open_content_dir` was asked to open. */
  openedFolders: string[];
}

const GIB = 1024 ** 3;

export function defaultSettingsState(): SettingsStandInState {
  return {
    defaultContentPath: "/home/user/.local/share/QuorVantoSoftware/content",
    storage: { usedBytes: 12 * GIB, totalBytes: 480 * GIB, freeBytes: 120 * GIB, breakdown: [] },
    modalEsc: { segment: false, merge: false, trim: false, editor: false },
    twitchTokenSet: false,
    performance: { ...DEFAULT_PERFORMANCE },
    cpuCores: 8,
    captionPrefs: { model: null, style: null },
    activity: [],
    activitySettings: { maxEvents: 50, maxAgeDays: 0 },
    reportAnswer: { ok: true },
    openedFolders: [],
  };
}

export const SETTINGS_REQUIRED_KEYS: Record<string, string[]> = {
  set_modal_esc: ["modalEsc"],
  set_content_path: ["path"],
  delete_folder: ["args"],
  set_cookies_from_path: ["path"],
  set_twitch_token: ["token"],
  set_performance_config: ["performance"],
  set_caption_prefs: ["model", "style"],
  set_activity_settings: ["maxEvents", "maxAgeDays"],
  submit_activity_report: ["id", "locale"],
};

type State = SettingsStandInState & LibraryStandInState;
type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

const MAX_EVENTS = 100_000;

/** The whole number the real reader takes; anything else is the dispatcher's refusal. */
function wholeArg(command: string, key: string, value: unknown): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) {
    throw `invalid args \`${key}\` for command \`${command}\`: invalid value`;
  }
  return value;
}

export function settingsCommands(state: State, fire: Fire): Record<string, (args: Args) => unknown> {
  const authStatus = () => ({ cookiesSet: state.cookiesSet, twitchTokenSet: state.twitchTokenSet });
  const authChanged = () => fire("download-auth://changed", authStatus());
  const activityChanged = () => fire("activity://changed", state.activity);
  const jobsRunning = () => state.library.some((item) => item.status === "queued" || item.status === "processing");
  return {
    get_modal_esc: () => state.modalEsc,
    set_modal_esc: ({ modalEsc }) => {
      const given = (modalEsc ?? {}) as Record<string, unknown>;
      state.modalEsc = {
        segment: given.segment === true,
        merge: given.merge === true,
        trim: given.trim === true,
        editor: given.editor === true,
      };
      fire("modal-esc://changed", state.modalEsc);
      return null;
    },
    default_content_path: () => state.defaultContentPath,
    set_content_path: ({ path }) => {
      if (jobsRunning()) throw "Há jobs em andamento. Pare downloads, gravações ou edições antes de trocar a pasta.";
      const trimmed = String(path).trim();
      if (trimmed === "") throw "Caminho vazio";
      state.contentPath = trimmed;
      fire("content-path://changed", trimmed);
      return trimmed;
    },
    open_content_dir: () => {
      state.openedFolders.push(state.contentPath);
      return null;
    },
    get_storage_stats: () => state.storage,
    clear_all_content: () => {
      state.library = [];
      state.storage = { ...state.storage, usedBytes: 0, breakdown: [] };
      fire("library://changed", state.library);
      fire("storage://changed", state.storage);
      return null;
    },
    get_download_auth_status: authStatus,
    set_cookies: ({ content }) => {
      if (String(content).trim() === "") throw "Arquivo de cookies vazio";
      state.cookiesSet = true;
      authChanged();
      return null;
    },
    get_performance_config: () => state.performance,
    set_performance_config: ({ performance }) => {
      state.performance = { ...defaultSettingsState().performance, ...((performance ?? {}) as Record<string, string>) };
      fire("performance://changed", state.performance);
      return null;
    },
    get_cpu_core_count: () => state.cpuCores,
    get_caption_prefs: () => state.captionPrefs,
    set_caption_prefs: ({ model, style }) => {
      if (model != null) state.captionPrefs = { ...state.captionPrefs, model: { ...(state.captionPrefs.model ?? {}), ...(model as object) } };
      if (style != null) state.captionPrefs = { ...state.captionPrefs, style };
      return null;
    },
    get_activity_log: () => state.activity,
    get_activity_settings: () => state.activitySettings,
    set_activity_settings: ({ maxEvents, maxAgeDays }) => {
      const events = wholeArg("set_activity_settings", "maxEvents", maxEvents);
      const days = wholeArg("set_activity_settings", "maxAgeDays", maxAgeDays);
      state.activitySettings = { maxEvents: Math.min(MAX_EVENTS, Math.max(1, events)), maxAgeDays: days };
      state.activity = state.activity.slice(0, state.activitySettings.maxEvents);
      activityChanged();
      return null;
    },
    clear_activity_log: () => {
      state.activity = [];
      activityChanged();
      return null;
    },
    submit_activity_report: ({ id }) => {
      if (state.reportAnswer.ok) {
        state.activity = state.activity.map((event) => (event.id === id ? { ...event, reportedAt: Date.now() } : event));
        activityChanged();
      }
      return state.reportAnswer;
    },
  };
}
