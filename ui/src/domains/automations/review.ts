// Review points: which cards stop for a human look, in what order each dialog
// asks them, and how the answers turn into a run's overrides and into the
// extract memory (and back).
import { rescaleRowsZoom, type EditorRowDraft } from "../editor/scenes";
import { prefixedUid } from "../editor/time";
import { ALL_GROUP, type JoinGroup, type PlannedCut } from "../liveClip/plan";
import { cardsByPath } from "./plan";
import type { AutomationCard, AutomationProfile } from "./model";
import {
  assetPickKey,
  captionDesignKey,
  cardOffKey,
  chatBoxKey,
  layerBoxKey,
  overlayPickKey,
  publishReviewKey,
  RENDER_KINDS,
  REVIEWED,
  sceneRowsKey,
} from "./runModel";
import { blankScene, cardData, reviewCards, reviewOf, type CardScene, type ReviewKind } from "./registry";
import { findSourceEntry, type SourceEntry } from "./sources";

export interface SceneRegion {
  uid?: string;
  x: number;
  y: number;
  width: number;
  height: number;
  [key: string]: unknown;
}

export interface SceneRow {
  uid?: string;
  weight?: number;
  regions: SceneRegion[];
  [key: string]: unknown;
}

export interface PublishAnswer {
  titlePattern?: string;
  description?: string;
  hashtags?: string;
  networks?: Record<string, unknown>;
}

/** The eight answer sets, keyed by card id (run review) or scope ":" card id (extract dialog). */
export interface AnswerSets {
  texts: Record<string, string>;
  layers: Record<string, Record<string, unknown>>;
  picks: Record<string, string>;
  designs: Record<string, unknown>;
  chatBoxes: Record<string, unknown>;
  publishes: Record<string, PublishAnswer>;
  offs: Record<string, boolean>;
  /** Keyed by the scene card. */
  scenes: Record<string, SceneRow[]>;
}

export const ANSWER_SETS = ["texts", "layers", "picks", "designs", "chatBoxes", "publishes", "offs", "scenes"] as const;
export type AnswerSetName = (typeof ANSWER_SETS)[number];

export const emptyAnswers = (): AnswerSets => ({ texts: {}, layers: {}, picks: {}, designs: {}, chatBoxes: {}, publishes: {}, offs: {}, scenes: {} });

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

/** Rows as stored: each row's weight and its regions, without the editor's uids. */
export function plainRows(rows: readonly SceneRow[]): SceneRow[] {
  return rows.map((row) => ({ weight: row.weight ?? 1, regions: row.regions.map(({ uid: _uid, ...region }) => ({ ...region })) }));
}

/** Rows ready for an editor: fresh uids on every row and region. */
export function freshRows(rows: readonly SceneRow[]): SceneRow[] {
  return rows.map((row) => ({ ...row, uid: prefixedUid("rw"), weight: row.weight ?? 1, regions: row.regions.map((region) => ({ ...region, uid: prefixedUid("rg") })) }));
}

const rowsOf = (value: unknown): SceneRow[] | null => {
  const rows = isObject(value) && Array.isArray(value.rows) ? value.rows : value;
  return Array.isArray(rows) && rows.every((row) => isObject(row) && Array.isArray(row.regions)) ? (rows as SceneRow[]) : null;
};

// ---------------------------------------------------------------- steps

export interface RunReviewStep {
  card: AutomationCard;
  kind: ReviewKind;
  /** 1-based number of the first path the card lies on. */
  version: number;
  versions: number;
  shared: boolean;
  sceneCardId: string | null;
  overlayCardId: string | null;
}

/** Each reviewing card once, in the paths' order (not the canvas' x order). */
export function runReviewSteps(profile: AutomationProfile): RunReviewStep[] {
  const paths = cardsByPath(profile);
  const steps: RunReviewStep[] = [];
  const listed = new Map<string, RunReviewStep>();
  paths.forEach((path, index) => {
    const last = (kind: string) => [...path.cards].reverse().find((card) => card.kind === kind)?.id ?? null;
    for (const card of path.cards) {
      const known = listed.get(card.id);
      if (known) {
        known.shared = true;
        continue;
      }
      const kind = reviewOf(card.kind, card.config);
      if (!kind) continue;
      const step: RunReviewStep = { card, kind, version: index + 1, versions: paths.length, shared: false, sceneCardId: last("editPreset"), overlayCardId: last("overlay") };
      listed.set(card.id, step);
      steps.push(step);
    }
  });
  return steps;
}

export interface ExtractReviewStep extends RunReviewStep {
  /** The cut's id, or the target item's id for the joined video. */
  scopeId: string;
  cut: PlannedCut;
  tail: boolean;
}

/** The scope of a group's joined video: its target, the primary one for "one of everything". */
export function joinedScopeOf(group: JoinGroup): string {
  if (group.targetId !== ALL_GROUP) return group.targetId;
  return (group.cuts.find((cut) => cut.primary) ?? group.cuts[0])?.targetId ?? group.targetId;
}

/**
 * Group by group: each cut asks for the review cards (only the render ones
 * when joined), then the joined video asks for the rest.
 */
export function extractReviewSteps(profile: AutomationProfile, groups: readonly JoinGroup[], mode: "separate" | "join"): ExtractReviewStep[] {
  const base = runReviewSteps(profile);
  const rendered = (step: RunReviewStep) => RENDER_KINDS.includes(step.card.kind);
  const steps: ExtractReviewStep[] = [];
  for (const group of groups) {
    for (const cut of group.cuts) {
      for (const step of base) if (mode === "separate" || rendered(step)) steps.push({ ...step, scopeId: cut.id, cut, tail: false });
    }
    const first = group.cuts[0];
    if (mode === "join" && first) {
      const scopeId = joinedScopeOf(group);
      const cut = group.cuts.find((candidate) => candidate.targetId === scopeId) ?? first;
      for (const step of base) if (!rendered(step)) steps.push({ ...step, scopeId, cut, tail: true });
    }
  }
  return steps;
}

// ---------------------------------------------------------------- answers → overrides

export const scopedKey = (scope: string, cardId: string) => `${scope}:${cardId}`;

/**
 * One scope's answers, keyed by card id again. A target's scope is a prefix of
 * its cuts' scopes ("rec" of "rec:a"); card ids never hold a colon, which
 * tells them apart.
 */
export function scopedSets(answers: AnswerSets, scope: string): AnswerSets {
  const prefix = `${scope}:`;
  const out = emptyAnswers();
  for (const name of ANSWER_SETS) {
    const into = out[name] as Record<string, unknown>;
    for (const [key, value] of Object.entries(answers[name])) {
      const rest = key.slice(prefix.length);
      if (key.startsWith(prefix) && !rest.includes(":")) into[rest] = value;
    }
  }
  return out;
}

/**
 * The overrides of one set of answers: per review card its off mark alone, or
 * the keys of its answers (texts only when not blank, picks whenever set);
 * every answered scene's rows; and the review mark.
 */
export function overridesOf(profile: AutomationProfile, sets: AnswerSets): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const card of reviewCards(profile)) {
    const id = card.id;
    if (sets.offs[id] === true) {
      out[cardOffKey(id)] = true;
      continue;
    }
    const text = sets.texts[id];
    if (typeof text === "string" && text.trim() !== "") out[id] = text;
    if (sets.layers[id] !== undefined) out[layerBoxKey(id)] = sets.layers[id];
    if (sets.picks[id] !== undefined) out[card.kind === "overlay" ? overlayPickKey(id) : assetPickKey(id)] = sets.picks[id];
    if (sets.designs[id] !== undefined) out[captionDesignKey(id)] = sets.designs[id];
    if (sets.chatBoxes[id] !== undefined) out[chatBoxKey(id)] = sets.chatBoxes[id];
    if (sets.publishes[id] !== undefined) out[publishReviewKey(id)] = sets.publishes[id];
  }
  for (const [sceneId, rows] of Object.entries(sets.scenes)) out[sceneRowsKey(sceneId)] = plainRows(rows);
  out[REVIEWED] = true;
  return out;
}

/** Copies one scope's answer to a card into every other scope that asks it. */
export function applyToRest(answers: AnswerSets, cardId: string, from: string, scopes: readonly string[], sceneCardId: string | null): AnswerSets {
  const next = structuredClone(answers);
  const own = scopedKey(from, cardId);
  for (const scope of scopes) {
    if (scope === from) continue;
    const key = scopedKey(scope, cardId);
    for (const name of ANSWER_SETS) {
      if (name === "scenes") continue;
      const set = next[name] as Record<string, unknown>;
      if (name === "offs") {
        if (answers.offs[own] === true) set[key] = true;
        else delete set[key];
      } else if (own in answers[name]) set[key] = structuredClone((answers[name] as Record<string, unknown>)[own]);
    }
    if (sceneCardId && cardId === sceneCardId) {
      const rows = answers.scenes[scopedKey(from, sceneCardId)];
      if (rows) next.scenes[scopedKey(scope, sceneCardId)] = freshRows(rows);
    }
  }
  return next;
}

// ---------------------------------------------------------------- extract memory

/** What the memory keeps: per target, its sets by card id (later scopes win). */
export function collapseAnswers(answers: AnswerSets, cuts: readonly Pick<PlannedCut, "id" | "targetId">[], targetIds: readonly string[]): Record<string, AnswerSets> {
  const out: Record<string, AnswerSets> = {};
  const file = (scope: string, target: string) => {
    const sets = scopedSets(answers, scope);
    const into = (out[target] ??= emptyAnswers());
    for (const name of ANSWER_SETS) {
      const values = name === "scenes" ? Object.fromEntries(Object.entries(sets.scenes).map(([id, rows]) => [id, plainRows(rows)])) : sets[name];
      Object.assign(into[name], values);
    }
  };
  for (const cut of cuts) file(cut.id, cut.targetId);
  for (const target of targetIds) file(target, target);
  for (const [target, sets] of Object.entries(out)) if (ANSWER_SETS.every((name) => Object.keys(sets[name]).length === 0)) delete out[target];
  return out;
}

/** Keeps the entries that are JSON objects. */
export function readAnswers(stored: unknown): Record<string, Record<string, unknown>> {
  if (!isObject(stored)) return {};
  return Object.fromEntries(Object.entries(stored).filter((entry): entry is [string, Record<string, unknown>] => isObject(entry[1])));
}

/** The remembered answers laid out again for every scope of a new dialog. */
export function seedAnswers(
  remembered: Record<string, Record<string, unknown>>,
  cuts: readonly Pick<PlannedCut, "id" | "targetId">[],
  targetIds: readonly string[],
  sceneCardIds: readonly string[],
): AnswerSets {
  const out = emptyAnswers();
  const seed = (scope: string, target: string) => {
    const sets = remembered[target];
    if (!sets) return;
    for (const name of ANSWER_SETS) {
      const values = sets[name];
      if (!isObject(values)) continue;
      for (const [cardId, value] of Object.entries(values)) {
        if (name === "scenes") {
          const rows = rowsOf(value);
          if (rows) out.scenes[scopedKey(scope, cardId)] = freshRows(rows);
        } else (out[name] as Record<string, unknown>)[scopedKey(scope, cardId)] = structuredClone(value);
      }
    }
    const first = sceneCardIds[0];
    const older = rowsOf(sets.scene);
    if (first && older && !(scopedKey(scope, first) in out.scenes)) out.scenes[scopedKey(scope, first)] = freshRows(older);
  };
  for (const cut of cuts) seed(cut.id, cut.targetId);
  for (const target of targetIds) seed(target, target);
  return out;
}

// ---------------------------------------------------------------- one step's answer

const STEP_SETS = { text: "texts", layer: "layers", pick: "picks", design: "designs", chatBox: "chatBoxes", publish: "publishes" } as const;
type StepField = keyof typeof STEP_SETS;

/** The answer of one card under one key (card id, or scope ":" card id). */
export function stepAnswerOf(sets: AnswerSets, key: string): Partial<Record<StepField, unknown>> {
  const out: Partial<Record<StepField, unknown>> = {};
  for (const [field, name] of Object.entries(STEP_SETS) as [StepField, AnswerSetName][]) {
    const value = (sets[name] as Record<string, unknown>)[key];
    if (value !== undefined) out[field] = value;
  }
  return out;
}

export function withStepAnswer(sets: AnswerSets, key: string, patch: Partial<Record<StepField, unknown>>): AnswerSets {
  const next = { ...sets };
  for (const [field, value] of Object.entries(patch) as [StepField, unknown][]) {
    const name = STEP_SETS[field];
    next[name] = { ...(next[name] as Record<string, unknown>), [key]: value } as never;
  }
  return next;
}

/** The governing scene's rows for a step: its own card when a scene, else the path's scene card. */
export function governingSceneId(step: Pick<RunReviewStep, "card" | "sceneCardId">): string | null {
  return step.card.kind === "editPreset" ? step.card.id : step.sceneCardId;
}

/**
 * The rows a scene step starts from: the scene card's own scene, else a blank
 * one of the source's size; fresh uids, and zoom tracks stretched from the
 * scene's length to this video's.
 */
export function reviewSceneRows(sceneCard: AutomationCard | undefined, width: number, height: number, durationSeconds: number): SceneRow[] {
  const scene = (sceneCard ? (cardData(sceneCard) as unknown as CardScene | null) : null) ?? blankScene(width, height);
  const rows = freshRows((Array.isArray(scene.rows) ? scene.rows : []) as SceneRow[]);
  if (!(typeof scene.zoomDur === "number" && scene.zoomDur > 0 && durationSeconds > 0)) return rows;
  return rescaleRowsZoom(rows as unknown as EditorRowDraft[], scene.zoomDur, durationSeconds) as unknown as SceneRow[];
}

/** What a scene or overlay step draws over the output. */
export interface ShownOverlay {
  url: string;
  kind: string;
}

/**
 * The overlay a step shows: the path's overlay card's pick (else its saved
 * overlay) among the saved overlays; a pick of none shows none; else the
 * scene's own overlay when it is still saved.
 */
export function shownOverlay(overlayCard: AutomationCard | undefined, pick: string | undefined, sceneCard: AutomationCard | undefined, overlays: readonly SourceEntry[]): ShownOverlay | null {
  const entryOf = (entry: SourceEntry | undefined): ShownOverlay | null => {
    if (!entry?.url) return null;
    const kind = isObject(entry.value) && typeof entry.value.kind === "string" ? entry.value.kind : "image";
    return { url: entry.url, kind };
  };
  if (overlayCard) {
    const found = findSourceEntry(overlays, pick !== undefined ? pick : overlayCard.config.overlayAsset);
    if (found) return entryOf(found);
    if (typeof pick === "string" && pick.trim() === "") return null;
  }
  const own = sceneCard ? cardData(sceneCard)?.overlay : null;
  const file = isObject(own) && typeof own.file === "string" ? own.file : null;
  return file ? entryOf(overlays.find((entry) => isObject(entry.value) && entry.value.file === file)) : null;
}
