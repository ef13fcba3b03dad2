// A stand-in for the desktop shell's `window.core`, for tests that run pages
// without the C++ core: the same surface (invoke, listen, emit, shell,
// fileUrl) over in-memory state. It logs every call, can emit events, can hold
// a command's answer until the test releases it, and refuses what the real
// dispatcher refuses (unknown names, missing argument keys). Screens cannot
// tell it from the real core, and must not try.

import type { CoreBridge } from "../core/bridge";
import type { AuthStatus } from "../domains/auth/model";
import type { DependencyStatus, InstallProgress, InstallStep } from "../domains/dependencies/model";
import type { DiskStatus } from "../domains/disk/model";
import type { EncoderKind } from "../domains/encoder/model";
import type { SavedFont } from "../domains/fonts/model";
import type { SubmitAnswer } from "../domains/support/model";
import type { ReleaseNotes, UpdaterStatus } from "../domains/updater/model";
import { defaultLibraryState, LIBRARY_REQUIRED_KEYS, libraryCommands, type LibraryStandInState } from "./standInLibrary";
import { CHAT_REQUIRED_KEYS, chatCommands, defaultChatState, type ChatStandInState } from "./standInChat";
import { AUTOMATIONS_REQUIRED_KEYS, automationsCommands, defaultAutomationsState, type AutomationsStandInState } from "./standInAutomations";
import { defaultSavedAssetsState, SAVED_ASSETS_REQUIRED_KEYS, savedAssetsCommands, type SavedAssetsStandInState } from "./standInSavedAssets";
import { CONTENT_REQUIRED_KEYS, contentCommands, defaultContentState, type ContentStandInState } from "./standInContent";
import { defaultPublishState, PUBLISH_REQUIRED_KEYS, publishCommands, type PublishStandInState } from "./standInPublish";
import { defaultSettingsState, SETTINGS_REQUIRED_KEYS, settingsCommands, type SettingsStandInState } from "./standInSettings";
import { defaultEditorState, EDITOR_REQUIRED_KEYS, editorCommands, type EditorStandInState } from "./standInEditor";

const GIB = 1024 ** 3;

export interface StandInState
  extends LibraryStandInState,
    SettingsStandInState,
    SavedAssetsStandInState,
    ContentStandInState,
    ChatStandInState,
    PublishStandInState,
    EditorStandInState,
    AutomationsStandInState {
  appVersion: string;
  backend: { connected: boolean };
  dependencies: DependencyStatus;
  /** Bytes each tool's download reports while installing. */
  toolSize: number;
  encoder: EncoderKind | null;
  detectedEncoders: string[];
  updater: UpdaterStatus;
  releaseNotes: ReleaseNotes | null;
  auth: AuthStatus;
  disk: DiskStatus;
  fonts: SavedFont[];
  fontsPath: string;
  supportAnswer: SubmitAnswer;
  window: { label: string; maximized: boolean; minimized: boolean; closed: boolean; focused: boolean };
  webviews: string[];
  autostart: boolean;
  openedUrls: string[];
  confirmAnswer: boolean;
  openAnswer: string | null;
  saveAnswer: string | null;
  /** Prefix that `fileUrl` puts before a path ("" serves paths from the page's own origin). */
  fileUrlBase: string;
}

export function defaultState(): StandInState {
  return {
    ...defaultLibraryState(),
    ...defaultSettingsState(),
    ...defaultContentState(),
    ...defaultAutomationsState(),
    ...defaultSavedAssetsState(),
    ...defaultChatState(),
    ...defaultPublishState(),
    ...defaultEditorState(),
    appVersion: "1.31.2",
    backend: { connected: true },
    dependencies: {
      ytdlp: true,
      ffmpeg: true,
      deno: true,
      toolsPath: "/home/user/.local/share/QuorVantoSoftware/tools",
      ffmpegPinned: true,
      ffmpegVersion: "7.1.1",
    },
    toolSize: 2 * 1024 * 1024,
    encoder: "cpu",
    detectedEncoders: ["cpu"],
    updater: {
      status: "up-to-date",
      currentVersion: "1.31.2",
      availableVersion: null,
      progress: null,
      error: null,
      blockAtLaunch: false,
    },
    releaseNotes: null,
    auth: { signedIn: false, user: null, flow: null },
    disk: { freeBytes: 120 * GIB, totalBytes: 480 * GIB, low: false },
    fonts: [],
    fontsPath: "/home/user/.local/share/QuorVantoSoftware/fonts",
    supportAnswer: { ok: true },
    window: { label: "main", maximized: false, minimized: false, closed: false, focused: true },
    webviews: ["main"],
    autostart: false,
    openedUrls: [],
    confirmAnswer: true,
    openAnswer: null,
    saveAnswer: null,
    fileUrlBase: "",
  };
}

export interface LogEntry {
  kind: "invoke" | "shell" | "emit" | "listen" | "unlisten";
  name: string;
  args?: unknown;
}

type Handler = (args: Record<string, unknown>, standIn: StandIn) => unknown;

/** What a test sets up. Everything but `handlers` is plain JSON, so it also crosses into a browser page. */
export interface Scenario {
  state?: Partial<StandInState>;
  /** Commands and shell operations whose calls wait until `release`. */
  hold?: string[];
  /** Commands and shell operations refused with the given text. */
  refuse?: Record<string, string>;
  /** Fixed answers in place of the built-in behaviour. */
  answers?: Record<string, unknown>;
  /** In-process tests only: code in place of the built-in behaviour. */
  handlers?: Record<string, Handler>;
}

export interface StandIn {
  core: Required<CoreBridge>;
  state: StandInState;
  log: LogEntry[];
  /** Delivers an event to this page's listeners, as the core would. */
  fire(event: string, payload: unknown): void;
  /** Settles the oldest held call of `name`: with the given answer or refusal, else as usual. */
  release(name: string, outcome?: { value?: unknown; error?: string }): Promise<void>;
  heldCount(name: string): number;
  listenerCount(event: string): number;
  /** The names of the commands invoked so far, in order. */
  invoked(): string[];
}

// Keys the real dispatcher requires, so a screen that forgets one fails here too.
const REQUIRED_KEYS: Record<string, string[]> = {
  update_dependency: ["name"],
  set_encoder: ["encoder"],
  save_font: ["name", "ext", "base64Data"],
  delete_font: ["id"],
  rename_font: ["id", "newName"],
  submit_support: ["reason", "channel", "contact", "locale"],
  ...LIBRARY_REQUIRED_KEYS,
  ...SETTINGS_REQUIRED_KEYS,
  ...CONTENT_REQUIRED_KEYS,
  ...AUTOMATIONS_REQUIRED_KEYS,
  ...SAVED_ASSETS_REQUIRED_KEYS,
  ...CHAT_REQUIRED_KEYS,
  ...PUBLISH_REQUIRED_KEYS,
  ...EDITOR_REQUIRED_KEYS,
};

const TOOL_KEYS: Record<string, InstallStep> = { ffmpeg: "ffmpeg", "yt-dlp": "ytdlp", ytdlp: "ytdlp", deno: "deno" };

// Raw byte answers (the media proxies) cross as they are, as the shell hands them over.
const clone = <T>(value: T): T =>
  value === undefined || value instanceof ArrayBuffer ? value : (JSON.parse(JSON.stringify(value)) as T);

export function createStandInCore(scenario: Scenario = {}): StandIn {
  const state: StandInState = { ...defaultState(), ...clone(scenario.state ?? {}) };
  const log: LogEntry[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const holds = new Set(scenario.hold ?? []);
  const held = new Map<string, Array<{ run: () => unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void }>>();

  const fire = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        handler(clone(payload));
      } catch (error) {
        console.error(error);
      }
    }
  };

  const installTools = (steps: InstallStep[]) => {
    for (const step of steps) {
      const total = state.toolSize;
      const progress = (phase: InstallProgress["phase"], downloaded: number): InstallProgress => ({
        step,
        phase,
        downloaded,
        total,
      });
      fire("dependencies://progress", progress("download", 0));
      fire("dependencies://progress", progress("download", total));
      fire("dependencies://progress", progress("extract", total));
      fire("dependencies://progress", progress("done", total));
      if (step === "ffmpeg") state.dependencies = { ...state.dependencies, ffmpeg: true, ffmpegPinned: true };
      else state.dependencies = { ...state.dependencies, [step]: true };
    }
    fire("dependencies://status", state.dependencies);
    return null;
  };

  const missingTools = (): InstallStep[] => {
    const d = state.dependencies;
    return [
      ...(!d.ffmpeg || !d.ffmpegPinned ? (["ffmpeg"] as const) : []),
      ...(!d.ytdlp ? (["ytdlp"] as const) : []),
      ...(!d.deno ? (["deno"] as const) : []),
    ];
  };

  const setUpdater = (change: Partial<UpdaterStatus>) => {
    state.updater = { ...state.updater, ...change };
    fire("updater://state-changed", state.updater);
  };

  const commands: Record<string, Handler> = {
    get_app_version: () => state.appVersion,
    get_backend_status: () => state.backend,
    get_dependencies_status: () => state.dependencies,
    install_dependencies: () => installTools(missingTools()),
    update_dependency: ({ name }) => {
      const step = TOOL_KEYS[String(name)];
      if (!step) throw `Ferramenta desconhecida: ${String(name)}`;
      return installTools([step]);
    },
    reveal_tools_folder: () => null,
    get_encoder: () => state.encoder,
    set_encoder: ({ encoder }) => {
      state.encoder = encoder as EncoderKind;
      fire("encoder://changed", state.encoder);
      return null;
    },
    detect_encoders: () => state.detectedEncoders,
    updater_get_state: () => state.updater,
    updater_check_manual: () => {
      setUpdater({ status: state.updater.availableVersion ? "available" : "up-to-date" });
      return null;
    },
    updater_install: () => {
      setUpdater({ status: "downloading", progress: { downloaded: 0, total: 100 } });
      setUpdater({ status: "ready", progress: { downloaded: 100, total: 100 } });
      return null;
    },
    updater_dismiss_launch_block: () => {
      setUpdater({ blockAtLaunch: false });
      return null;
    },
    updater_release_notes: () => state.releaseNotes,
    auth_get_state: () => state.auth,
    auth_refresh: () => state.auth,
    auth_start_login: () => {
      state.auth = {
        ...state.auth,
        flow: { status: "pending", userCode: "ABCD-EFGH", verificationUri: "https://example.invalid/device", error: null },
      };
      fire("auth://state-changed", state.auth);
      return null;
    },
    auth_cancel_login: () => {
      state.auth = { ...state.auth, flow: null };
      fire("auth://state-changed", state.auth);
      return null;
    },
    auth_sign_out: () => {
      state.auth = { signedIn: false, user: null, flow: null };
      fire("auth://state-changed", state.auth);
      return null;
    },
    auth_open_account: () => null,
    get_disk_status: () => state.disk,
    list_fonts: () => state.fonts,
    get_fonts_path: () => state.fontsPath,
    save_font: ({ name, ext }) => {
      const id = `font-${state.fonts.length + 1}`;
      const font: SavedFont = { id, name: String(name), file: `${id}.${String(ext)}`, syntheticFamily: `usr-${id}`, createdAt: Date.now() };
      state.fonts = [...state.fonts, font];
      fire("fonts://changed", state.fonts);
      return font;
    },
    delete_font: ({ id }) => {
      state.fonts = state.fonts.filter((font) => font.id !== id);
      fire("fonts://changed", state.fonts);
      return null;
    },
    rename_font: ({ id, newName }) => {
      state.fonts = state.fonts.map((font) => (font.id === id ? { ...font, name: String(newName) } : font));
      fire("fonts://changed", state.fonts);
      return null;
    },
    submit_support: () => state.supportAnswer,
    ...libraryCommands(state, fire),
    ...settingsCommands(state, fire),
    ...contentCommands(state, fire),
    ...automationsCommands(state, fire),
    ...savedAssetsCommands(state, fire),
    ...chatCommands(state, fire),
    ...publishCommands(state, fire),
    ...editorCommands(state, fire),
  };

  // Runs a change and answers null, as the shell's actions do.
  const after = (change: () => unknown) => {
    change();
    return null;
  };

  const resized = () => {
    if (typeof window !== "undefined") window.dispatchEvent(new Event("resize"));
  };

  const shellOperations: Record<string, Handler> = {
    "window|label": () => state.window.label,
    "window|minimize": () => after(() => (state.window.minimized = true)),
    "window|unminimize": () => after(() => (state.window.minimized = false)),
    "window|maximize": () => {
      state.window.maximized = true;
      resized();
      return null;
    },
    "window|unmaximize": () => {
      state.window.maximized = false;
      resized();
      return null;
    },
    "window|toggle_maximize": () => {
      state.window.maximized = !state.window.maximized;
      resized();
      return null;
    },
    "window|is_maximized": () => state.window.maximized,
    "window|close": () => after(() => (state.window.closed = true)),
    "window|set_focus": () => after(() => (state.window.focused = true)),
    "window|start_dragging": () => null,
    "webview|labels": () => state.webviews,
    "webview|create": ({ label }) => {
      if (typeof label !== "string" || label === "") throw "Falha ao abrir popout: rótulo vazio";
      if (state.webviews.includes(label)) return { created: false };
      state.webviews = [...state.webviews, label];
      return { created: true };
    },
    "autostart|enable": () => after(() => (state.autostart = true)),
    "autostart|disable": () => after(() => (state.autostart = false)),
    "autostart|is_enabled": () => state.autostart,
    "opener|open_url": ({ url }) => after(() => state.openedUrls.push(String(url))),
    "dialog|message": () => null,
    "dialog|confirm": () => state.confirmAnswer,
    "dialog|open": () => state.openAnswer,
    "dialog|save": () => state.saveAnswer,
  };

  const answer = (name: string, table: Record<string, Handler>, args: Record<string, unknown>): (() => unknown) => {
    return () => {
      if (scenario.refuse && name in scenario.refuse) throw scenario.refuse[name];
      if (scenario.handlers?.[name]) return scenario.handlers[name](args, standIn);
      if (scenario.answers && name in scenario.answers) return clone(scenario.answers[name]);
      const builtIn = table[name];
      if (!builtIn) throw `Command ${name} not found`;
      return builtIn(args, standIn);
    };
  };

  const call = (name: string, run: () => unknown): Promise<unknown> => {
    if (holds.has(name)) {
      return new Promise((resolve, reject) => {
        const queue = held.get(name) ?? [];
        queue.push({ run, resolve, reject });
        held.set(name, queue);
      });
    }
    try {
      return Promise.resolve(run()).then(clone);
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const core: Required<CoreBridge> = {
    invoke(name, args) {
      const given = (args ?? {}) as Record<string, unknown>;
      log.push({ kind: "invoke", name, ...(args === undefined ? {} : { args: clone(args) }) });
      const missing = (REQUIRED_KEYS[name] ?? []).find((key) => !(key in given));
      if (missing !== undefined) {
        return Promise.reject(
          `invalid args \`${missing}\` for command \`${name}\`: command ${name} missing required key ${missing}`,
        );
      }
      return call(name, answer(name, commands, given));
    },
    listen(name, handler) {
      log.push({ kind: "listen", name });
      const set = listeners.get(name) ?? new Set();
      set.add(handler);
      listeners.set(name, set);
      return () => {
        log.push({ kind: "unlisten", name });
        set.delete(handler);
      };
    },
    emit(name, payload) {
      log.push({ kind: "emit", name, args: clone(payload) });
      fire(name, payload ?? null);
      return Promise.resolve(null);
    },
    shell(operation, args) {
      log.push({ kind: "shell", name: operation, ...(args === undefined ? {} : { args: clone(args) }) });
      return call(operation, answer(operation, shellOperations, (args ?? {}) as Record<string, unknown>));
    },
    fileUrl(path) {
      return state.fileUrlBase + path.split("/").map(encodeURIComponent).join("/");
    },
  };

  const standIn: StandIn = {
    core,
    state,
    log,
    fire,
    async release(name, outcome) {
      const next = held.get(name)?.shift();
      if (!next) throw new Error(`no held call of ${name}`);
      if (outcome && "error" in outcome) next.reject(outcome.error);
      else if (outcome && "value" in outcome) next.resolve(clone(outcome.value));
      else {
        try {
          next.resolve(clone(await next.run()));
        } catch (error) {
          next.reject(error);
        }
      }
    },
    heldCount: (name) => held.get(name)?.length ?? 0,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    invoked: () => log.filter((entry) => entry.kind === "invoke").map((entry) => entry.name),
  };
  return standIn;
}

/** Puts a stand-in in place of `window.core` and answers it. */
export function installStandInCore(scenario: Scenario = {}): StandIn {
  const standIn = createStandInCore(scenario);
  window.core = standIn.core;
  return standIn;
}

export function removeCore(): void {
  delete window.core;
}
