// Runs of automation profiles as the core stores them ("automation_runs.json"), the keys
// the run's overrides carry, and the shapes the run engine hands to the card bodies.
//
// Where the rest of the engine lives:
// - vars.ts        `resolveVars`, `resolveTitle`, `itemVariables`.
// - renderPlan.ts  `buildRenderPlan`, `startRenderGroup` (a render group → `start_editor`),
//                  `buildJoinSegments`, `startJoinGroup` (a join group → `start_merge`).
// - actions.ts     `runActionCard`, `evaluateCondition`, `itemSizeBytes`, `findFolder`, `runPublishCard`.
// - runs.ts        `useAutomationRuns`, `persistRun`, `makeRun`, `currentRuns`, `cancelRun`, `clearFinishedRuns`.
// - handOver.ts    `registerOverrides`/`takeOverrides` (review answers for items not complete yet),
//                  `registerPublishSeed` (channels prepared for the publish screen).
// - engine.ts      `runAutomation` (one run to its end, a review pause or its cancel), `recordRunActivity`,
//                  `createEndWatcher` (complete items with an end automation → one run each),
//                  `createRunPump` (pending runs one at a time, oldest first), `nextPendingRun`.
// - components/automations/AutomationEngine.tsx  `coreEngineContext` (the context over the real core),
//                  `useAutomationEngine` and `AutomationEngineWork` (the home's background work).
// A review dialog answers a run by storing it back as "pending" with `__reviewed` true (and, for a
// publish card, `__publishReview` false); the pump then runs it again from the trigger, passing over
// finished steps.
import type { LibraryItem } from "../library/model";
import type { Folder } from "../folders/model";
import type { AutomationProfile } from "./model";
import { reviewCards } from "./registry";

export type RunStatus = "pending" | "running" | "waitingReview" | "success" | "error" | "cancelled";
export type StepStatus = "pending" | "running" | "success" | "error" | "skipped";
export type RunHalf = "cut" | "joined";

export interface RunStep {
  cardId: string;
  kind: string;
  status: StepStatus;
  startedAt: number | null;
  endedAt: number | null;
  reason: string | null;
}

export interface AutomationRun {
  id: string;
  profileId: string;
  profileName: string;
  context: string;
  itemId: string;
  itemTitle: string;
  trigger: string;
  status: RunStatus;
  steps: RunStep[];
  createdAt: number;
  endedAt: number | null;
  reason: string | null;
  overrides: Record<string, unknown>;
  batchId?: string | null;
  half?: RunHalf | null;
}

/** A JSON object (not a list, not null): the shape overrides and card data must have. */
export const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

export const isFinishedRun = (status: RunStatus): boolean => status === "success" || status === "error" || status === "cancelled";

// Override keys: the review's answers and the engine's position on each path.
export const SCENE_ROWS = "__sceneRows";
export const REVIEWED = "__reviewed";
export const PUBLISH_REVIEW = "__publishReview";
export const ORIGIN_ITEMS = "__originItems";
export const CURRENT_ITEM = "__currentItem";
export const sceneRowsKey = (cardId: string) => `__sceneRows:${cardId}`;
export const layerBoxKey = (cardId: string) => `__textBox:${cardId}`;
export const assetPickKey = (cardId: string) => `__asset:${cardId}`;
export const overlayPickKey = (cardId: string) => `__overlay:${cardId}`;
export const captionDesignKey = (cardId: string) => `__caption:${cardId}`;
export const chatBoxKey = (cardId: string) => `__chatBox:${cardId}`;
export const publishReviewKey = (cardId: string) => `__publishCfg:${cardId}`;
export const cardOffKey = (cardId: string) => `__off:${cardId}`;
/** The trunk's key is the bare `__currentItem`; a branch's carries its path id. */
export const currentItemKey = (pathId: string) => (pathId === "" ? CURRENT_ITEM : `${CURRENT_ITEM}:${pathId}`);

export const RENDER_KINDS: readonly string[] = ["editPreset", "grade", "transition", "media", "text", "shape", "overlay", "volume", "caption", "chatOverlay"];
export const JOIN_KINDS: readonly string[] = ["addIntro", "addOutro"];
export type GroupKind = "render" | "join";
export const groupKindOf = (kind: string): GroupKind | null => (RENDER_KINDS.includes(kind) ? "render" : JOIN_KINDS.includes(kind) ? "join" : null);

/** A run stops for review when it was not reviewed yet and its profile has a card that asks for one. */
export const needsReview = (profile: AutomationProfile, overrides: Record<string, unknown> | null | undefined): boolean =>
  overrides?.[REVIEWED] !== true && reviewCards(profile).length > 0;

/** The answer of a card body. */
export interface StepOutcome {
  status: "success" | "skipped" | "error";
  reason: string | null;
}

export interface MoveAnswerLike {
  moved: boolean;
  reason?: string | null;
}

/** The library as the engine sees it; lists are read afresh at every use. */
export interface EngineLibrary {
  items: () => readonly LibraryItem[];
  folders: () => readonly Folder[];
  renameItem: (id: string, newTitle: string) => Promise<unknown>;
  deleteItem: (id: string) => Promise<unknown>;
  moveItemToFolder: (itemId: string, folderId: string) => Promise<MoveAnswerLike>;
  copyItemToFolder: (itemId: string, folderId: string) => Promise<unknown>;
  itemFileInfo: (id: string) => Promise<{ exists?: boolean; sizeBytes?: number | null }>;
  setItemAutomation: (id: string, extract: string | null, end: string | null, overrides: null, batch: null) => Promise<unknown>;
}

/** Saved entries the render plan looks references up in (read afresh for every group). */
export interface SavedEntry {
  id: string;
  name: string;
  [key: string]: unknown;
}

export interface EngineStores {
  scenes: () => Promise<readonly SavedEntry[]>;
  grades: () => Promise<readonly SavedEntry[]>;
  transitions: () => Promise<readonly SavedEntry[]>;
  /** Media, text and shape assets (`LayerAsset` plus `file` and `name`). */
  assets: () => Promise<readonly SavedEntry[]>;
  /** Saved overlays: `file` and `kind`. */
  overlays: () => Promise<readonly SavedEntry[]>;
  /** Caption designs: `style`. */
  captionPresets: () => Promise<readonly SavedEntry[]>;
  /** Chat box designs by name. */
  chatPresets: () => Promise<Readonly<Record<string, Record<string, unknown>>>>;
  captionModel: () => Promise<{ model?: string; language?: string; accel?: string; resourceUsage?: string }>;
}

/** Media work: the core's job commands and the drawing of own layers. */
export interface EngineRender {
  startEditor: (args: Record<string, unknown>) => Promise<string>;
  startMerge: (title: string, segments: unknown[], mergeTarget: unknown) => Promise<string>;
  /** A text or shape layer drawn to PNG at the raster width; answers base64. */
  rasterizeLayer: (kind: "text" | "shape", layer: Record<string, unknown>, canvasWidth: number) => Promise<string>;
  /** `stage_editor_file` {scope "asset", ext "png", base64Data}: the staged path. */
  stageFile: (base64Data: string) => Promise<string>;
  /** Reads the recorded chat of an item, draws the box over 0–d and attaches it to the edit. */
  handOverChat: (editId: string, sourceItemId: string, box: Record<string, unknown>, outW: number, outH: number) => Promise<void>;
}

export interface EnginePublish {
  resolveChannels: () => Promise<{ profiles: { id: string; name: string; avatarUrl?: string; accounts: { id: string; platform: string; handle: string }[] }[] }>;
  uploadMedia: (fileName: string, contentType: string) => Promise<{ publicUrl: string }>;
  createPost: (payload: unknown) => Promise<unknown>;
  /** Channels prepared for the publish screen of an item (review mode). */
  seedChannels: (itemId: string, channels: unknown[]) => void;
}

export interface RunsStore {
  list: () => readonly AutomationRun[];
  persist: (run: AutomationRun) => Promise<void>;
  recordActivity: (entry: { refItemId: string; title: string; startedAt: number; endedAt: number; status: string; reason: string | null }) => Promise<unknown>;
}

/** Everything a run reads and calls; every part is a value, so tests drive whole runs in memory. */
export interface EngineContext {
  profiles: () => readonly AutomationProfile[];
  library: EngineLibrary;
  stores: EngineStores;
  render: EngineRender;
  publish: EnginePublish;
  runs: RunsStore;
  now: () => number;
  /** Resolves after ms (fake timers in tests). */
  sleep: (ms: number) => Promise<void>;
  needsReview: (profile: AutomationProfile, overrides: Record<string, unknown>) => boolean;
}
