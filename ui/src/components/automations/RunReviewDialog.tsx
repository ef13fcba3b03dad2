// "Confirmar antes de continuar": the oldest run waiting for a review, on its
// own video, step by step. Confirming stores the answers in the run's
// overrides and gives the run back to the engine; dismissing cancels it.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import { useFolders } from "../../domains/folders/hooks";
import { useLibrary } from "../../domains/library/hooks";
import { itemFileUrl, itemThumbnailUrl, type LibraryItem } from "../../domains/library/model";
import type { AutomationProfile } from "../../domains/automations/model";
import { PUBLISH_REVIEW, REVIEWED } from "../../domains/automations/runModel";
import { cardData, outputCanvas, reviewOf, type CardScene } from "../../domains/automations/registry";
import {
  emptyAnswers,
  governingSceneId,
  overridesOf,
  reviewSceneRows,
  runReviewSteps,
  shownOverlay,
  stepAnswerOf,
  withStepAnswer,
  type AnswerSets,
} from "../../domains/automations/review";
import { usePresetSources, useSavedAssetSources } from "../../domains/automations/savedSources";
import { useAutomationSources } from "../../domains/automations/sources";
import { useAutomationsWhen } from "../../domains/automations/store";
import { publishMissing, ReviewStep, type StepAnswer } from "./ReviewStep";
import "../../styles/review.css";

/** What the dialog reads and writes of a run (the engine's run record has more). */
export interface ReviewRun {
  id: string;
  profileId: string;
  itemId: string;
  itemTitle: string;
  status: string;
  createdAt: number;
  endedAt?: number | null;
  reason?: string | null;
  overrides: Record<string, unknown>;
}

export interface RunReviewDialogProps<R extends ReviewRun = ReviewRun> {
  runs: readonly R[];
  /** Another dialog of the home screen is open: nothing shows meanwhile. */
  held: boolean;
  persistRun(run: R): void;
  cancelRun(id: string): Promise<unknown> | void;
  onOpenPublish(itemId: string): void;
}

/** The runs waiting for a review whose profile still exists, oldest first. */
export function waitingRuns<R extends ReviewRun>(runs: readonly R[], profiles: readonly AutomationProfile[]): R[] {
  const known = new Set(profiles.map((profile) => profile.id));
  return runs.filter((run) => run.status === "waitingReview" && known.has(run.profileId)).sort((a, b) => a.createdAt - b.createdAt);
}

/** The stored run after a confirmation: old overrides, then the answers, then the review mark. */
export function confirmedRun<R extends ReviewRun>(run: R, profile: AutomationProfile, answers: AnswerSets): R {
  return { ...run, status: "pending", overrides: { ...run.overrides, ...overridesOf(profile, answers), [REVIEWED]: true } };
}

export function RunReviewDialog<R extends ReviewRun>({ runs, held, persistRun, cancelRun, onOpenPublish }: RunReviewDialogProps<R>) {
  const { t } = useTranslation();
  const { profiles, loaded } = useAutomationsWhen(runs.some((run) => run.status === "waitingReview"));

  // A waiting run whose profile was deleted ends, as the engine ends a pending one.
  useEffect(() => {
    if (!loaded) return;
    const known = new Set(profiles.map((profile) => profile.id));
    for (const run of runs) {
      if (run.status === "waitingReview" && !known.has(run.profileId)) persistRun({ ...run, status: "error", endedAt: Date.now(), reason: t("automations.run.reason.profileGone") });
    }
  }, [loaded, runs, profiles, persistRun, t]);

  const waiting = waitingRuns(runs, profiles);
  const run = waiting[0];
  if (held || !run) return null;
  const profile = profiles.find((candidate) => candidate.id === run.profileId)!;
  return <RunReview key={run.id} run={run} profile={profile} queued={waiting.length - 1} persistRun={persistRun} cancelRun={cancelRun} onOpenPublish={onOpenPublish} />;
}

function RunReview<R extends ReviewRun>({ run, profile, queued, persistRun, cancelRun, onOpenPublish }: { run: R; profile: AutomationProfile; queued: number } & Omit<RunReviewDialogProps<R>, "runs" | "held">) {
  const { t } = useTranslation();
  const library = useLibrary();
  const { folders } = useFolders();
  const sources = useAutomationSources();
  useSavedAssetSources(true);
  usePresetSources(true);
  const item: LibraryItem | undefined = library.items?.find((candidate) => candidate.id === run.itemId);
  const steps = useMemo(() => runReviewSteps(profile), [profile]);
  const [index, setIndex] = useState(0);
  const [answers, setAnswers] = useState<AnswerSets>(emptyAnswers);
  const step = steps[Math.min(index, steps.length - 1)];
  const handover = typeof run.overrides[PUBLISH_REVIEW] === "string" && run.overrides[PUBLISH_REVIEW] !== "" ? (run.overrides[PUBLISH_REVIEW] as string) : null;
  const versions = steps[0]?.versions ?? 1;
  const sceneId = step ? governingSceneId(step) : null;
  const fallbackRows = useMemo(
    () => reviewSceneRows(sceneId ? profile.cards.find((card) => card.id === sceneId) : undefined, item?.width ?? 1920, item?.height ?? 1080, item?.durationSeconds ?? 0),
    [sceneId, profile, item?.width, item?.height, item?.durationSeconds],
  );
  const answer = step ? (stepAnswerOf(answers, step.card.id) as StepAnswer) : {};
  const blocked = !handover && step !== undefined && publishMissing(step.kind, step.card, answer).length > 0;
  const last = index >= steps.length - 1;
  const frameUrl = item ? itemThumbnailUrl(item, library.contentPath, folders) : null;
  const sceneCard = sceneId ? profile.cards.find((card) => card.id === sceneId) : undefined;
  const overlayCard = step ? (step.card.kind === "overlay" ? step.card : profile.cards.find((card) => card.id === step.overlayCardId)) : undefined;
  const overlay = shownOverlay(overlayCard, overlayCard ? answers.picks[overlayCard.id] : undefined, sceneCard, sources.overlays);
  const stillReviews = step ? reviewOf(step.card.kind, step.card.config) !== null : false;

  const confirm = () => persistRun(confirmedRun(run, profile, answers));
  return (
    <Modal open dismissible={false} title={t("automations.runReview.title")} description={t("automations.runReview.subtitle", { name: profile.name })} className="run-review-dialog" testId="run-review-dialog">
      <div className="review-bar" data-testid="run-review-bar">
        {step && !handover && <strong>{t(`automations.actions.${step.card.kind}.title`)}</strong>}
        <span>/ {item?.title ?? run.itemTitle}</span>
        {step && !handover && versions > 1 && (
          <span className="badge">{step.shared ? t("automations.review.sharedVersions", { total: versions }) : t("automations.review.version", { n: step.version, total: versions })}</span>
        )}
        {!handover && steps.length > 1 && <span className="badge">{t("automations.review.step", { n: index + 1, total: steps.length })}</span>}
        {queued > 0 && <span className="badge" data-testid="run-review-queue">{t("automations.runReview.queue", { count: queued })}</span>}
      </div>
      <div className="run-review-body">
        {handover ? (
          <div className="review-handover" data-testid="run-review-handover">
            <strong>{t("automations.runReview.publishReady")}</strong>
            <p>{t("automations.runReview.publishReadyText")}</p>
            <button
              type="button"
              className="button button-primary"
              onClick={() => {
                onOpenPublish(handover);
                persistRun({ ...run, status: "pending", overrides: { ...run.overrides, [PUBLISH_REVIEW]: false, [REVIEWED]: true } });
              }}
            >
              {t("automations.runReview.openPublish")}
            </button>
          </div>
        ) : step && stillReviews ? (
          <ReviewStep
            kind={step.kind}
            card={step.card}
            key={step.card.id}
            video={
              item && item.fileName
                ? { frameUrl, url: itemFileUrl(item, library.contentPath, folders), itemId: item.id, width: item.width ?? 1920, height: item.height ?? 1080, durationSeconds: item.durationSeconds ?? 0 }
                : null
            }
            item={item ?? { title: run.itemTitle }}
            output={outputCanvas(sceneCard ? (cardData(sceneCard) as Partial<CardScene> | null) : null, item?.width, item?.height)}
            overlay={overlay}
            sceneRows={sceneId ? (answers.scenes[sceneId] ?? fallbackRows) : null}
            onSceneRows={(rows) => sceneId && setAnswers((current) => ({ ...current, scenes: { ...current.scenes, [sceneId]: rows } }))}
            sources={sources}
            answer={answer}
            onAnswer={(patch) => setAnswers((current) => withStepAnswer(current, step.card.id, patch))}
          />
        ) : (
          <p className="automation-muted">{t("automations.review.sceneMissing")}</p>
        )}
      </div>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => void Promise.resolve(cancelRun(run.id)).catch((error: unknown) => console.error("cancel_automation_run failed", error))}>
          {t("automations.runReview.dismiss")}
        </button>
        {!handover && index > 0 && (
          <button type="button" className="button" onClick={() => setIndex(index - 1)}>
            {t("automations.review.back")}
          </button>
        )}
        {!handover && (
          <button type="button" className="button button-primary" disabled={blocked} onClick={() => (last ? confirm() : setIndex(index + 1))}>
            {last ? t("automations.runReview.confirm") : t("automations.review.next")}
          </button>
        )}
      </div>
    </Modal>
  );
}
