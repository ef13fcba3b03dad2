// "Confirmar antes de extrair": how the cuts come out (separate, one per
// source, one of everything), the exact range and order of every cut, and the
// answers to the profile's review cards per cut. Closing it drops everything.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { CSS } from "@dnd-kit/utilities";
import { GripVertical, Layers, Pause, Play, Scissors, Split, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import { ClipTimelineLane } from "../clips/ClipTimelineLane";
import { useEditorPreviewVolume } from "../editor/useEditorVideo";
import { fmtTime, fmtTimePrecise, parseTimeToSeconds, type Clip } from "../../domains/clips/model";
import { checkpoint, commit, historyKey, historyOf, redo, replacePresent, typingTarget, undo, type History } from "../../domains/editor/history";
import type { AutomationProfile } from "../../domains/automations/model";
import type { LibraryItem } from "../../domains/library/model";
import { cardData, outputCanvas, type CardScene } from "../../domains/automations/registry";
import { usePresetSources, useSavedAssetSources } from "../../domains/automations/savedSources";
import type { VarItem } from "../../domains/automations/vars";
import {
  applyToRest,
  collapseAnswers,
  emptyAnswers,
  extractReviewSteps,
  governingSceneId,
  joinedScopeOf,
  overridesOf,
  reviewSceneRows,
  scopedKey,
  scopedSets,
  seedAnswers,
  shownOverlay,
  stepAnswerOf,
  withStepAnswer,
  type AnswerSets,
  type ExtractReviewStep,
} from "../../domains/automations/review";
import { pathIds } from "../../domains/automations/plan";
import { useAutomationSources } from "../../domains/automations/sources";
import { buildCutPlan, groupByTarget, joinedDuration, joinGroups, livingCuts, type CutTarget, type CutWindows, type Grouping, type JoinGroup, type PlannedCut } from "../../domains/liveClip/plan";
import { applyCutEdit, laneRange, markedEnd, markedStart, movedOrder, typedEnd, typedLength, typedStart, type CutRange, type TrimState } from "../../domains/liveClip/trim";
import { publishMissing, ReviewStep, type StepAnswer } from "./ReviewStep";
import "../../styles/review.css";

export const HISTORY_CAP = 200;
/** From this many cuts in a group, its list draws only the rows in view. */
export const VIRTUAL_FROM = 30;
const ROW_HEIGHT = 50;
const DISPENSABLE = new Set(["text", "layer", "overlay", "caption", "chat"]);

export type ExtractMode = "separate" | "join";

export interface ExtractTarget extends CutTarget {
  /** The file served to the web view. */
  src: string | null;
  thumbnail: string | null;
  width: number | null;
  height: number | null;
  /** The library item behind the source, when known: the placeholders of texts are filled from it. */
  item?: LibraryItem | null;
}

export interface ExtractChoice {
  clips: Clip[];
  mode: ExtractMode;
  grouping: Grouping;
  order: Record<string, string[]>;
  cutWindows: CutWindows;
  perCut: Record<string, Record<string, unknown>>;
  perGroup: Record<string, Record<string, unknown>>;
  perTarget: Record<string, AnswerSets>;
}

export interface ExtractConfirmDialogProps {
  open: boolean;
  profile: AutomationProfile;
  targets: readonly ExtractTarget[];
  clips: readonly Clip[];
  primaryId: string;
  isVod: boolean;
  seamSeconds: number;
  remembered: Record<string, Record<string, unknown>>;
  rememberedProfileId: string | null;
  rememberedMode: ExtractMode | null;
  rememberedGrouping: Grouping | null;
  onConfirm(choice: ExtractChoice): void;
  /** Extract without automation: the working clips and the cuts trimmed on their own. */
  onSkip(clips: Clip[], cutWindows: CutWindows): void;
  onOpenChange(open: boolean): void;
}

type Stage = { kind: "mode" } | { kind: "trim" } | { kind: "review"; step: ExtractReviewStep };


const lengthText = (seconds: number) => {
  const millis = Math.max(0, Math.round(seconds * 1000));
  const minutes = Math.floor(millis / 60000);
  const rest = (millis % 60000) / 1000;
  return `${minutes}:${rest.toFixed(3).padStart(6, "0")}`;
};

export function ExtractConfirmDialog(props: ExtractConfirmDialogProps) {
  if (!props.open) return null;
  return <ExtractDialogBody {...props} />;
}

function ExtractDialogBody({
  profile,
  targets,
  clips: givenClips,
  primaryId,
  isVod,
  seamSeconds,
  remembered,
  rememberedProfileId,
  rememberedMode,
  rememberedGrouping,
  onConfirm,
  onSkip,
  onOpenChange,
}: ExtractConfirmDialogProps) {
  const { t } = useTranslation();
  const sources = useAutomationSources();
  useSavedAssetSources(true);
  usePresetSources(true);
  // Live sources do not move under the user: the first duration seen is kept.
  const frozen = useRef(new Map<string, number>());
  const frozenTargets = useMemo(
    () =>
      targets.map((target) => {
        if (!frozen.current.has(target.id)) frozen.current.set(target.id, target.durationSeconds);
        return { ...target, durationSeconds: frozen.current.get(target.id)! };
      }),
    [targets],
  );
  const targetById = useMemo(() => new Map(frozenTargets.map((target) => [target.id, target])), [frozenTargets]);
  const [history, setHistory] = useState<History<TrimState>>(() => historyOf({ clips: givenClips.map((clip) => ({ ...clip })), cutWindows: {}, order: {} }));
  const { clips, cutWindows, order } = history.present;
  const [mode, setMode] = useState<ExtractMode>(rememberedMode ?? "join");
  const [grouping, setGrouping] = useState<Grouping>(rememberedGrouping ?? "all");
  const [stageIndex, setStageIndex] = useState(0);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const plan = useMemo(() => buildCutPlan(clips, frozenTargets, primaryId, isVod, cutWindows), [clips, frozenTargets, primaryId, isVod, cutWindows]);
  const living = useMemo(() => livingCuts(plan), [plan]);
  const groups = useMemo(() => joinGroups(living, mode === "join" ? grouping : "perTarget", order), [living, mode, grouping, order]);
  const sortable = mode === "join" && groups.some((group) => group.cuts.length > 1);
  const sceneCardIds = useMemo(() => profile.cards.filter((card) => card.kind === "editPreset").map((card) => card.id), [profile]);

  const [answers, setAnswers] = useState<AnswerSets>(() => {
    if (rememberedProfileId !== profile.id) return emptyAnswers();
    const first = buildCutPlan(givenClips, targets, primaryId, isVod);
    return seedAnswers(remembered, first, targets.map((target) => target.id), sceneCardIds);
  });

  const reviewSteps = useMemo(() => extractReviewSteps(profile, groups, mode), [profile, groups, mode]);
  const stages: Stage[] = useMemo(() => {
    const list: Stage[] = living.length > 1 ? [{ kind: "mode" }, { kind: "trim" }] : [];
    for (const step of reviewSteps) list.push({ kind: "review", step });
    return list.length > 0 ? list : [{ kind: "trim" }];
  }, [living.length, reviewSteps]);
  const index = Math.min(stageIndex, stages.length - 1);
  const stage = stages[index]!;

  const edit = useCallback((next: TrimState) => setHistory((current) => commit(current, next, HISTORY_CAP)), []);

  // Ctrl+Z / Ctrl+Y on the trim stage, never while typing.
  useEffect(() => {
    if (stage.kind !== "trim") return;
    const onKey = (event: KeyboardEvent) => {
      if (typingTarget(event.target)) return;
      const key = historyKey(event, /mac/i.test(navigator.platform));
      if (!key) return;
      event.preventDefault();
      setHistory((current) => (key === "undo" ? undo(current) : redo(current)));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [stage.kind]);

  const step = stage.kind === "review" ? stage.step : null;
  const stepKey = step ? scopedKey(step.scopeId, step.card.id) : null;
  const blocked = living.length === 0 || (step !== null && publishMissing(step.kind, step.card, stepAnswerOf(answers, stepKey!) as StepAnswer).length > 0);
  const last = index === stages.length - 1;
  const versions = pathIds(profile).length;

  const confirm = () => {
    const perCut: ExtractChoice["perCut"] = {};
    for (const cut of living) perCut[cut.id] = overridesOf(profile, scopedSets(answers, cut.id));
    const perGroup: ExtractChoice["perGroup"] = {};
    if (mode === "join") for (const group of groups) perGroup[group.targetId] = overridesOf(profile, scopedSets(answers, joinedScopeOf(group)));
    onConfirm({
      clips,
      mode,
      grouping,
      order: Object.fromEntries(groups.map((group) => [group.targetId, group.cuts.map((cut) => cut.id)])),
      cutWindows,
      perCut,
      perGroup,
      perTarget: collapseAnswers(answers, living, frozenTargets.map((target) => target.id)),
    });
  };

  const multiSource = groupByTarget(living).size > 1;
  const bar = (() => {
    if (!step) return t(stage.kind === "mode" ? "automations.stage.mode" : "automations.stage.trim");
    const title = t(`automations.actions.${step.card.kind}.title`);
    const where = step.tail ? (targetById.get(step.scopeId)?.title ?? step.cut.targetTitle) : `${multiSource ? `${step.cut.targetTitle} · ` : ""}${step.cut.name || step.cut.clipId}`;
    return `${title} / ${where}`;
  })();

  return (
    <Modal open onOpenChange={onOpenChange} title={t("automations.review.title")} description={t("automations.review.subtitle", { name: profile.name })} className="extract-dialog" testId="extract-dialog">
      <div className="review-bar" data-testid="extract-bar">
        <strong>{bar}</strong>
        {step && versions > 1 && (
          <span className="badge">{step.shared ? t("automations.review.sharedVersions", { total: versions }) : t("automations.review.version", { n: step.version, total: versions })}</span>
        )}
        {stages.length > 1 && <span className="badge" data-testid="extract-step">{t("automations.review.step", { n: index + 1, total: stages.length })}</span>}
      </div>
      <div className="extract-body">
        {stage.kind === "mode" && <ModeStage living={living} mode={mode} grouping={grouping} onMode={setMode} onGrouping={setGrouping} />}
        {stage.kind === "trim" && (
          <TrimStage
            plan={plan}
            groups={groups}
            sortable={sortable}
            seamSeconds={seamSeconds}
            targets={targetById}
            selectedId={selectedId}
            onSelect={setSelectedId}
            multiSource={multiSource}
            onEdit={(cut, range) => edit(applyCutEdit(history.present, cut, range))}
            onEditStart={() => setHistory((current) => checkpoint(current, HISTORY_CAP))}
            onLive={(cut, range) => setHistory((current) => replacePresent(current, applyCutEdit(current.present, cut, range)))}
            onOrder={(key, ids) => edit({ ...history.present, order: { ...order, [key]: ids } })}
          />
        )}
        {step && stepKey && (
          <ReviewStage
            step={step}
            stepKey={stepKey}
            stages={stages}
            answers={answers}
            onAnswers={setAnswers}
            target={targetById.get(step.cut.targetId) ?? null}
            profile={profile}
            sources={sources}
            onNext={() => setStageIndex(Math.min(index + 1, stages.length - 1))}
          />
        )}
      </div>
      <div className="modal-actions">
        {versions > 1 && <span className="automation-muted">{t("automations.review.outputs", { count: (mode === "join" ? groups.length : living.length) * versions })}</span>}
        <button type="button" className="button" onClick={() => onSkip(clips, cutWindows)}>
          {t("automations.review.skip")}
        </button>
        {index > 0 && (
          <button type="button" className="button" onClick={() => setStageIndex(index - 1)}>
            {t("automations.review.back")}
          </button>
        )}
        <button type="button" className="button button-primary" disabled={blocked} onClick={() => (last ? confirm() : setStageIndex(index + 1))}>
          {last ? t("automations.review.confirm") : t("automations.review.next")}
        </button>
      </div>
    </Modal>
  );
}

function ModeStage({ living, mode, grouping, onMode, onGrouping }: { living: PlannedCut[]; mode: ExtractMode; grouping: Grouping; onMode(mode: ExtractMode): void; onGrouping(grouping: Grouping): void }) {
  const { t } = useTranslation();
  const bySource = groupByTarget(living);
  const highlighted = mode === "separate" ? "separate" : grouping === "all" ? "all" : "perTarget";
  const options = [
    { id: "separate", icon: <Scissors size={18} />, title: "separateTitle", hint: "separateHint", count: living.length, pick: () => onMode("separate") },
    ...(bySource.size > 1 ? [{ id: "perTarget", icon: <Split size={18} />, title: "perTargetTitle", hint: "perTargetHint", count: bySource.size, pick: () => (onMode("join"), onGrouping("perTarget")) }] : []),
    { id: "all", icon: <Layers size={18} />, title: "joinTitle", hint: "joinHint", count: 1, pick: () => (onMode("join"), onGrouping("all")) },
  ];
  return (
    <div className="extract-mode" data-testid="extract-mode">
      <p>{t("automations.mode.intro", { count: living.length })}</p>
      <div className="extract-mode-options" role="radiogroup">
        {options.map((option) => (
          <button key={option.id} type="button" role="radio" aria-checked={highlighted === option.id} data-option={option.id} className={`extract-mode-option${highlighted === option.id ? " is-on" : ""}`} onClick={option.pick}>
            {option.icon}
            <strong>{t(`automations.mode.${option.title}`)}</strong>
            <span>{t(`automations.mode.${option.hint}`)}</span>
            <small>{t("automations.mode.resultCount", { count: option.count })}</small>
          </button>
        ))}
      </div>
      {highlighted === "perTarget" && [...bySource.values()].every((cuts) => cuts.length <= 1) && (
        <p className="automation-muted" data-testid="extract-preview-same">{t("automations.mode.previewSame", { other: t("automations.mode.separateTitle") })}</p>
      )}
      {mode === "join" && <p className="automation-muted">{t("automations.mode.joinNote")}</p>}
    </div>
  );
}

/** Where a row of a long list sits: drawn only while near the view. */
interface RowPlace {
  index: number;
  top: number;
  measure(node: Element | null): void;
}

function CutRow({ cut, number, sortable, multiSource, thumbnail, selected, onSelect, place }: {
  cut: PlannedCut;
  number: number;
  sortable: boolean;
  multiSource: boolean;
  thumbnail: string | null;
  selected: boolean;
  onSelect(): void;
  place?: RowPlace;
}) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: cut.id, disabled: !sortable });
  const ref = useCallback(
    (node: HTMLLIElement | null) => {
      setNodeRef(node);
      place?.measure(node);
    },
    [setNodeRef, place?.measure], // eslint-disable-line react-hooks/exhaustive-deps
  );
  return (
    <li
      ref={ref}
      data-index={place?.index}
      style={{ transform: CSS.Transform.toString(transform), transition, ...(place ? { position: "absolute", left: 0, right: 0, top: place.top } : {}) }}
      className={`extract-cut${selected ? " selected" : ""}`}
      data-testid="extract-cut"
      data-cut={cut.id}
      onClick={onSelect}
      {...(sortable ? { ...attributes, ...listeners } : {})}
    >
      {sortable && (
        <>
          <GripVertical size={14} aria-label={t("automations.trim.dragHandle")} />
          <span className="badge">{number}</span>
        </>
      )}
      {thumbnail ? <img className="extract-cut-thumb" src={thumbnail} alt="" draggable={false} /> : <span className="extract-cut-thumb" />}
      <span className="extract-cut-text">
        {multiSource && <small>{cut.targetTitle}</small>}
        <strong>{cut.name || t("automations.trim.unnamed")}</strong>
        <small>
          {lengthText(cut.end - cut.start)} · {cut.byDuration ? t("automations.trim.fromLiveEdge") : `${fmtTime(cut.start)} > ${fmtTime(cut.end)}`}
        </small>
      </span>
      {cut.skipped && <span className="badge">{t("automations.trim.badgeSkipped")}</span>}
      {cut.clamped && <span className="badge">{t("automations.trim.badgeClamped")}</span>}
      {cut.edited && <span className="badge" data-testid="badge-edited">{t("automations.trim.badgeEdited")}</span>}
    </li>
  );
}

function GroupBlock({ group, showTitle, sortable, seamSeconds, multiSource, targets, selectedId, onSelect, onOrder }: {
  group: JoinGroup;
  showTitle: boolean;
  sortable: boolean;
  seamSeconds: number;
  multiSource: boolean;
  targets: ReadonlyMap<string, ExtractTarget>;
  selectedId: string | null;
  onSelect(id: string): void;
  onOrder(key: string, ids: string[]): void;
}) {
  const { t } = useTranslation();
  // A drag starts after a 4-pixel move, so a click still selects.
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  const ids = useMemo(() => group.cuts.map((cut) => cut.id), [group.cuts]);
  // A long list draws only the rows near the view; the dragged row stays drawn while it is away.
  const long = group.cuts.length >= VIRTUAL_FROM;
  const scroller = useRef<HTMLDivElement | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
  const draggedIndex = dragging ? ids.indexOf(dragging) : -1;
  const rows = useVirtualizer({
    count: group.cuts.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    gap: 4,
    enabled: long,
    rangeExtractor: useCallback((range: Range) => {
      const shown = defaultRangeExtractor(range);
      return draggedIndex >= 0 && !shown.includes(draggedIndex) ? [...shown, draggedIndex].sort((a, b) => a - b) : shown;
    }, [draggedIndex]),
  });
  const dropped = (event: DragEndEvent) => {
    setDragging(null);
    if (!event.over || event.over.id === event.active.id) return;
    onOrder(group.targetId, movedOrder(ids, String(event.active.id), String(event.over.id)));
  };
  const row = (cut: PlannedCut, at: number, place?: RowPlace) => (
    <CutRow
      key={cut.id}
      cut={cut}
      number={at + 1}
      sortable={sortable}
      multiSource={multiSource}
      thumbnail={targets.get(cut.targetId)?.thumbnail ?? null}
      selected={cut.id === selectedId}
      onSelect={() => onSelect(cut.id)}
      place={place}
    />
  );
  return (
    <div className="extract-group" data-testid="extract-group" data-group={group.targetId}>
      {showTitle && <h4>{group.targetTitle}</h4>}
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragStart={(event) => setDragging(String(event.active.id))} onDragCancel={() => setDragging(null)} onDragEnd={dropped}>
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          {long ? (
            <div ref={scroller} className="extract-cuts-scroll" data-testid="extract-cuts-scroll">
              <ol className="extract-cuts extract-cuts-virtual" style={{ height: rows.getTotalSize() }}>
                {rows.getVirtualItems().map((item) => row(group.cuts[item.index]!, item.index, { index: item.index, top: item.start, measure: rows.measureElement }))}
              </ol>
            </div>
          ) : (
            <ol className="extract-cuts">{group.cuts.map((cut, at) => row(cut, at))}</ol>
          )}
        </SortableContext>
      </DndContext>
      {sortable && (
        <p className="extract-final" data-testid="extract-final">
          {seamSeconds > 0 && group.cuts.length > 1 && <span>{t("automations.order.seamCost", { count: group.cuts.length - 1, seconds: fmtTime(seamSeconds) })} · </span>}
          {t("automations.order.finalDuration")} <strong>{fmtTime(joinedDuration(group.cuts, seamSeconds))}</strong>
        </p>
      )}
    </div>
  );
}

function TrimStage({ plan, groups, sortable, seamSeconds, targets, selectedId, onSelect, multiSource, onEdit, onEditStart, onLive, onOrder }: {
  plan: PlannedCut[];
  groups: JoinGroup[];
  sortable: boolean;
  seamSeconds: number;
  targets: ReadonlyMap<string, ExtractTarget>;
  selectedId: string | null;
  onSelect(id: string): void;
  multiSource: boolean;
  onEdit(cut: PlannedCut, range: CutRange): void;
  onEditStart(): void;
  onLive(cut: PlannedCut, range: CutRange): void;
  onOrder(key: string, ids: string[]): void;
}) {
  const { t } = useTranslation();
  const count = groups.reduce((sum, group) => sum + group.cuts.length, 0);
  const selected = plan.find((cut) => cut.id === selectedId) ?? plan.find((cut) => cut.primary && !cut.skipped) ?? groups[0]?.cuts[0] ?? null;
  return (
    <div className="extract-trim" data-testid="extract-trim">
      <div className="extract-trim-list">
        <strong>{t("automations.trim.listTitle")}</strong> <small>{t("automations.trim.listCount", { count })}</small>
        {count === 0 ? (
          <p className="automation-muted">{t("automations.trim.nothing")}</p>
        ) : (
          groups.map((group) => (
            <GroupBlock key={group.targetId} group={group} showTitle={groups.length > 1} sortable={sortable} seamSeconds={seamSeconds} multiSource={multiSource} targets={targets} selectedId={selected?.id ?? null} onSelect={onSelect} onOrder={onOrder} />
          ))
        )}
      </div>
      <div className="extract-trim-detail">
        {selected ? (
          <CutDetail key={selected.id} cut={selected} target={targets.get(selected.targetId) ?? null} onEdit={(range) => onEdit(selected, range)} onEditStart={onEditStart} onLive={(range) => onLive(selected, range)} />
        ) : (
          <p className="automation-muted">{t("automations.trim.noneSelected")}</p>
        )}
      </div>
    </div>
  );
}

/** A time field: applied when left or on Enter; a text that does not parse changes nothing. */
function TimeField({ label, value, onValue, testId }: { label: string; value: number; onValue(seconds: number): void; testId: string }) {
  const shown = fmtTimePrecise(value);
  const [draft, setDraft] = useState(shown);
  useEffect(() => setDraft(shown), [shown]);
  const apply = () => {
    const seconds = parseTimeToSeconds(draft);
    if (seconds === null) setDraft(shown);
    else if (Math.abs(seconds - value) > 1e-9) onValue(seconds);
    else setDraft(shown);
  };
  return (
    <label className="field">
      <span>{label}</span>
      <input className="input" data-testid={testId} value={draft} onChange={(event) => setDraft(event.target.value)} onBlur={apply} onKeyDown={(event) => event.key === "Enter" && apply()} />
    </label>
  );
}

function CutDetail({ cut, target, onEdit, onEditStart, onLive }: { cut: PlannedCut; target: ExtractTarget | null; onEdit(range: CutRange): void; onEditStart(): void; onLive(range: CutRange): void }) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement | null>(null);
  const [ready, setReady] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(cut.start);
  const [muted, setMuted] = useState(false);
  const [volume, setVolume] = useEditorPreviewVolume();
  const range = useRef(cut);
  range.current = cut;
  useEffect(() => {
    if (video.current) video.current.volume = volume;
  }, [volume]);
  const play = () => {
    const element = video.current;
    if (!element) return;
    if (!element.paused) return element.pause();
    if (element.currentTime < cut.start || element.currentTime >= cut.end) element.currentTime = cut.start;
    void element.play().catch(() => {});
  };
  const stepBy = (delta: number) => {
    const element = video.current;
    if (!element) return;
    element.pause();
    element.currentTime = Math.max(0, element.currentTime + delta);
  };
  const duration = Math.max(target?.durationSeconds ?? 0, cut.end, 0.5);
  const laneClip: Clip = { id: cut.id, name: cut.name, start: String(cut.start), end: String(cut.end) };
  return (
    <div className="extract-detail" data-testid="extract-detail">
      {target?.src ? (
        <video
          ref={video}
          src={target.src}
          muted={muted}
          preload="auto"
          onClick={play}
          onLoadedMetadata={(event) => {
            event.currentTarget.currentTime = cut.start;
            setReady(true);
          }}
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onTimeUpdate={(event) => {
            const at = event.currentTarget.currentTime;
            setPosition(at);
            if (!event.currentTarget.paused && at >= range.current.end) event.currentTarget.pause();
          }}
        />
      ) : (
        <p className="automation-muted">{t("automations.trim.noPreview")}</p>
      )}
      <div className="extract-detail-controls">
        <button type="button" className="button small" onClick={play} disabled={!ready}>
          {playing ? <Pause size={14} /> : <Play size={14} />} {t("automations.trim.playCut")}
        </button>
        <button type="button" className="button small" onClick={() => stepBy(-0.1)} disabled={!ready}>
          {t("automations.trim.stepBack")}
        </button>
        <button type="button" className="button small" onClick={() => stepBy(0.1)} disabled={!ready}>
          {t("automations.trim.stepForward")}
        </button>
        <span data-testid="extract-readout">
          {lengthText(Math.max(0, position - cut.start))} / {lengthText(cut.end - cut.start)} · {t("automations.trim.atSource", { time: fmtTimePrecise(position) })}
        </span>
        <button type="button" className="icon-button" title={muted ? t("automations.trim.unmute") : t("automations.trim.mute")} onClick={() => setMuted(!muted)}>
          {muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
        </button>
        <input type="range" aria-label={t("automations.trim.volume")} min={0} max={1} step={0.05} value={volume} onChange={(event) => setVolume(Number(event.target.value))} />
      </div>
      <ClipTimelineLane
        duration={duration}
        currentTime={position}
        onSeek={(seconds) => {
          if (video.current) video.current.currentTime = seconds;
          setPosition(seconds);
        }}
        clips={[laneClip]}
        onEditStart={onEditStart}
        onUpdateClip={(clip) => {
          const start = parseTimeToSeconds(clip.start);
          const end = parseTimeToSeconds(clip.end);
          if (start !== null && end !== null) onLive(laneRange(start, end));
        }}
        onSelectClip={() => {}}
        selectedClipId={cut.id}
        hoverThumb={false}
      />
      {cut.byDuration ? (
        <>
          <TimeField label={t("content.cut.duration")} value={cut.end - cut.start} onValue={(seconds) => onEdit(typedLength(cut, seconds))} testId="extract-length" />
          <small className="automation-muted">{t("automations.trim.derivedLive")}</small>
        </>
      ) : (
        <div className="extract-fields">
          <TimeField label={t("liveClip.start")} value={cut.start} onValue={(seconds) => onEdit(typedStart(cut, seconds))} testId="extract-start" />
          <TimeField label={t("liveClip.end")} value={cut.end} onValue={(seconds) => onEdit(typedEnd(cut, seconds))} testId="extract-end" />
          <button type="button" className="button small" disabled={!ready} onClick={() => onEdit(markedStart(cut, video.current?.currentTime ?? position))}>
            {t("liveClip.markStart")}
          </button>
          <button type="button" className="button small" disabled={!ready} onClick={() => onEdit(markedEnd(cut, video.current?.currentTime ?? position))}>
            {t("liveClip.markEnd")}
          </button>
        </div>
      )}
      <p data-testid="extract-duration">
        {t("content.cut.duration")}: {cut.skipped ? t("automations.trim.badgeSkipped") : lengthText(cut.end - cut.start)}
      </p>
    </div>
  );
}

function ReviewStage({ step, stepKey, stages, answers, onAnswers, target, profile, sources, onNext }: {
  step: ExtractReviewStep;
  stepKey: string;
  stages: Stage[];
  answers: AnswerSets;
  /** Takes the change as a function of the current answers: a framing stored as its step closes lands on the latest ones. */
  onAnswers(change: (current: AnswerSets) => AnswerSets): void;
  target: ExtractTarget | null;
  profile: AutomationProfile;
  sources: ReturnType<typeof useAutomationSources>;
  onNext(): void;
}) {
  const { t } = useTranslation();
  const name = t(`automations.actions.${step.card.kind}.title`);
  const sceneId = governingSceneId(step);
  const sceneKey = sceneId ? scopedKey(step.scopeId, sceneId) : null;
  const answered = sceneKey ? answers.scenes[sceneKey] : undefined;
  const fallbackRows = useMemo(
    () => reviewSceneRows(sceneId ? profile.cards.find((card) => card.id === sceneId) : undefined, target?.width ?? 1920, target?.height ?? 1080, step.cut.end - step.cut.start),
    [sceneId, profile, target?.width, target?.height, step.cut.start, step.cut.end, step.scopeId], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const scopes = [...new Set(stages.flatMap((stage) => (stage.kind === "review" && stage.step.card.id === step.card.id ? [stage.step.scopeId] : [])))];
  const off = answers.offs[stepKey] === true;
  const sceneCard = sceneId ? profile.cards.find((card) => card.id === sceneId) : undefined;
  const overlayCard = step.card.kind === "overlay" ? step.card : profile.cards.find((card) => card.id === step.overlayCardId);
  const overlay = shownOverlay(overlayCard, overlayCard ? answers.picks[scopedKey(step.scopeId, overlayCard.id)] : undefined, sceneCard, sources.overlays);
  // The clip this cut becomes: the source's item under the cut's name and length.
  const item: VarItem = { ...(target?.item ?? {}), title: step.cut.name || target?.title || step.cut.targetTitle, durationSeconds: step.cut.end - step.cut.start };
  const setOff = (value: boolean) =>
    onAnswers((current) => {
      const offs = { ...current.offs };
      if (value) offs[stepKey] = true;
      else delete offs[stepKey];
      return { ...current, offs };
    });
  return (
    <div className="extract-review" data-testid="extract-review" data-kind={step.kind}>
      {off ? (
        <div className="review-off">
          <strong>{t("automations.review.dispensed", { name })}</strong>
          <p className="automation-muted">{t("automations.review.dispensedNote")}</p>
          <button type="button" className="button" onClick={() => setOff(false)}>
            {t("automations.review.useHere")}
          </button>
        </div>
      ) : (
        <ReviewStep
          key={stepKey}
          kind={step.kind}
          card={step.card}
          video={
            target?.src
              ? {
                  frameUrl: target.thumbnail,
                  url: target.src,
                  itemId: target.id,
                  width: target.width ?? 1920,
                  height: target.height ?? 1080,
                  durationSeconds: target.durationSeconds,
                  window: step.tail ? null : { from: step.cut.start, to: step.cut.end },
                }
              : null
          }
          item={item}
          output={outputCanvas(sceneCard ? (cardData(sceneCard) as Partial<CardScene> | null) : null, target?.width, target?.height)}
          overlay={overlay}
          sceneRows={sceneKey ? (answered ?? fallbackRows) : null}
          onSceneRows={(rows) => sceneKey && onAnswers((current) => ({ ...current, scenes: { ...current.scenes, [sceneKey]: rows } }))}
          sources={sources}
          answer={stepAnswerOf(answers, stepKey) as StepAnswer}
          onAnswer={(patch) => onAnswers((current) => withStepAnswer(current, stepKey, patch))}
        />
      )}
      <div className="review-step-actions">
        {DISPENSABLE.has(step.kind) && !off && (
          <button
            type="button"
            className="button"
            title={t("automations.review.dispenseHint", { name })}
            onClick={() => {
              setOff(true);
              onNext();
            }}
          >
            {t("automations.review.dispense")}
          </button>
        )}
        {scopes.length > 1 && (
          <button type="button" className="button" title={t("automations.review.applyRestHint")} onClick={() => onAnswers((current) => applyToRest(current, step.card.id, step.scopeId, scopes, step.kind === "scene" ? sceneId : null))}>
            {t("automations.review.applyRest")}
          </button>
        )}
      </div>
    </div>
  );
}
