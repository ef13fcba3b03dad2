// The body of one review step: what the card lets the user change for this
// one video (framing, words, layer place, overlay, post text). Answers and
// texts are data: everything here is shown as plain text.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { AutomationCard } from "../../domains/automations/model";
import { captionFromPreset, cardData, chatFromPreset, FALLBACK_LAYER, type ReviewKind } from "../../domains/automations/registry";
import type { PublishAnswer, SceneRow } from "../../domains/automations/review";
import type { AutomationSources } from "../../domains/automations/sources";
import { NETWORKS, publishIssues, type CardNetworkSettings } from "../../domains/publish/networks";
import { PublishConfigDialog } from "../publish/NetworkConfigSection";
import { SceneFraming, type FramingRow } from "./SceneFraming";

/** The answers of one step, for one card in one scope. */
export interface StepAnswer {
  text?: string;
  layer?: Record<string, unknown>;
  pick?: string;
  design?: unknown;
  chatBox?: unknown;
  publish?: PublishAnswer;
}

export interface ReviewVideo {
  frameUrl: string | null;
  width: number;
  height: number;
  durationSeconds: number;
}

export interface ReviewStepProps {
  kind: ReviewKind;
  card: AutomationCard;
  video: ReviewVideo | null;
  /** The governing scene's rows as answered (else the scene's own); null without a scene. */
  sceneRows: SceneRow[] | null;
  onSceneRows(rows: SceneRow[]): void;
  sources: AutomationSources;
  answer: StepAnswer;
  onAnswer(patch: StepAnswer): void;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

const networkSettingsOf = (card: AutomationCard, answer: StepAnswer): CardNetworkSettings | null =>
  (answer.publish?.networks ?? (cardData(card)?.networks as CardNetworkSettings | undefined) ?? null) as CardNetworkSettings | null;

/** The networks of a publish step that miss a required value (none for other steps). */
export function publishMissing(kind: ReviewKind, card: AutomationCard, answer: StepAnswer): string[] {
  if (kind !== "publish") return [];
  const issues = publishIssues(text(card.config.networks), networkSettingsOf(card, answer));
  return issues.map((entry) => NETWORKS.find((spec) => spec.id === entry.id)?.label ?? entry.id);
}

function PickList({ entries, value, onPick, label }: { entries: AutomationSources["media"]; value: string; onPick(id: string): void; label: string }) {
  const { t } = useTranslation();
  return (
    <div className="review-picks" role="radiogroup" aria-label={label}>
      {[{ id: "", label: t("automations.review.none") }, ...entries].map((entry) => (
        <button key={entry.id || "none"} type="button" role="radio" aria-checked={entry.id === value} className={`automation-chip${entry.id === value ? " is-on" : ""}`} onClick={() => onPick(entry.id)}>
          {entry.label}
        </button>
      ))}
    </div>
  );
}

function PublishBody({ card, answer, onAnswer }: Pick<ReviewStepProps, "card" | "answer" | "onAnswer">) {
  const { t } = useTranslation();
  const [configOpen, setConfigOpen] = useState(false);
  const networks = text(card.config.networks);
  const missing = publishMissing("publish", card, answer);
  const value = (key: "titlePattern" | "description" | "hashtags") => answer.publish?.[key] ?? (key === "titlePattern" ? text(card.config.titlePattern) || "{titulo}" : text(card.config[key]));
  const set = (key: "titlePattern" | "description" | "hashtags", next: string) => onAnswer({ publish: { ...(answer.publish ?? {}), [key]: next } });
  return (
    <div className="review-publish" data-testid="review-publish">
      {(["titlePattern", "description", "hashtags"] as const).map((key) => (
        <label key={key} className="field">
          <span>{t(`automations.fields.${key}`)}</span>
          {key === "description" ? (
            <textarea className="input" value={value(key)} onChange={(event) => set(key, event.target.value)} />
          ) : (
            <input className="input" value={value(key)} onChange={(event) => set(key, event.target.value)} />
          )}
        </label>
      ))}
      <p className="automation-muted">{networks.trim() === "" ? t("automations.review.noNetworks") : networks}</p>
      <button type="button" className={`button${missing.length > 0 ? " destructive" : ""}`} disabled={networks.trim() === ""} onClick={() => setConfigOpen(true)}>
        {t("automations.publishConfig.open")}
      </button>
      <p className={missing.length > 0 ? "destructive" : "automation-muted"} data-testid="review-publish-hint">
        {missing.length > 0 ? t("automations.publishConfig.missing", { networks: missing.join(", ") }) : t("automations.publishConfig.reviewHint")}
      </p>
      <PublishConfigDialog
        open={configOpen}
        onOpenChange={setConfigOpen}
        networks={networks}
        value={networkSettingsOf(card, answer)}
        onChange={(next) => onAnswer({ publish: { ...(answer.publish ?? {}), networks: next } })}
      />
    </div>
  );
}

function LayerPlace({ card, answer, onAnswer }: Pick<ReviewStepProps, "card" | "answer" | "onAnswer">) {
  const { t } = useTranslation();
  const data = cardData(card) ?? {};
  const box = { ...FALLBACK_LAYER, ...data, ...(answer.layer ?? {}) } as Record<string, unknown>;
  const field = (key: "x" | "y" | "width" | "height") => (
    <label key={key} className="field">
      <span>{t(`automations.review.box.${key}`)}</span>
      <input
        className="input"
        type="number"
        min={0}
        max={1}
        step={0.01}
        value={typeof box[key] === "number" ? (box[key] as number) : 0}
        onChange={(event) => {
          const next = Number(event.target.value);
          if (Number.isFinite(next)) onAnswer({ layer: { ...(answer.layer ?? {}), [key]: Math.min(1, Math.max(0, next)) } });
        }}
      />
    </label>
  );
  return (
    <fieldset className="review-layer">
      <legend>{t("automations.review.layerPlace")}</legend>
      {(["x", "y", "width", "height"] as const).map(field)}
    </fieldset>
  );
}

// Chat boxes get a fresh uid each time they are made: compared without it.
const comparable = (value: unknown) => (value && typeof value === "object" ? { ...(value as Record<string, unknown>), uid: undefined } : value);
const same = (a: unknown, b: unknown) => a !== undefined && JSON.stringify(comparable(a)) === JSON.stringify(comparable(b));

/** A caption design or chat box for this video, taken from the saved ones; none chosen keeps the card's. */
function SavedStylePick({ kind, card, video, sources, answer, onAnswer }: Pick<ReviewStepProps, "card" | "video" | "sources" | "answer" | "onAnswer"> & { kind: "caption" | "chat" }) {
  const { t } = useTranslation();
  const entries = kind === "caption" ? sources.captionPresets : sources.chatPresets;
  const made = (value: unknown) =>
    kind === "caption" ? captionFromPreset((value ?? {}) as { style?: unknown }).design : chatFromPreset((value ?? {}) as Record<string, unknown>, video?.durationSeconds ?? 0).box;
  const current = kind === "caption" ? answer.design : answer.chatBox;
  const chosen = entries.find((entry) => same(current, made(entry.value)))?.id ?? "";
  const data = cardData(card);
  return (
    <div className="review-style-step">
      <p className="automation-muted">{t(kind === "caption" ? "automations.review.captionKeeps" : "automations.review.chatKeeps")}</p>
      {entries.length > 0 && (
        <PickList
          entries={entries}
          value={chosen}
          label={t(kind === "caption" ? "automations.review.captionPick" : "automations.review.chatPick")}
          onPick={(id) => {
            const entry = entries.find((candidate) => candidate.id === id);
            const fallback = kind === "caption" ? data?.design : data?.box;
            const value = entry ? made(entry.value) : fallback;
            onAnswer(kind === "caption" ? { design: value } : { chatBox: value });
          }}
        />
      )}
    </div>
  );
}

export function ReviewStep({ kind, card, video, sceneRows, onSceneRows, sources, answer, onAnswer }: ReviewStepProps) {
  const { t } = useTranslation();
  switch (kind) {
    case "publish":
      return <PublishBody card={card} answer={answer} onAnswer={onAnswer} />;
    case "caption":
    case "chat":
      return <SavedStylePick kind={kind} card={card} video={video} sources={sources} answer={answer} onAnswer={onAnswer} />;
    case "text":
    case "layer":
      return (
        <div className="review-layer-step">
          {card.kind === "media" && <PickList entries={sources.media} value={answer.pick ?? text(card.config.asset)} onPick={(pick) => onAnswer({ pick })} label={t("automations.fields.asset")} />}
          {kind === "text" && (
            <label className="field">
              <span>{t("automations.review.words")}</span>
              <textarea className="input" data-testid="review-words" value={answer.text ?? text(card.config.content)} onChange={(event) => onAnswer({ text: event.target.value })} />
            </label>
          )}
          <LayerPlace card={card} answer={answer} onAnswer={onAnswer} />
        </div>
      );
    case "overlay":
    case "scene":
      return (
        <div className="review-scene-step">
          {kind === "overlay" && <PickList entries={sources.overlays} value={answer.pick ?? text(card.config.overlayAsset)} onPick={(pick) => onAnswer({ pick })} label={t("automations.fields.overlayAsset")} />}
          {video && sceneRows ? (
            <>
              <SceneFraming rows={sceneRows as FramingRow[]} frameUrl={video.frameUrl} sourceWidth={video.width} sourceHeight={video.height} onChange={(rows) => onSceneRows(rows as SceneRow[])} />
              <small className="automation-muted">{t("automations.review.framingNote")}</small>
            </>
          ) : (
            <p className="automation-muted">{t("automations.review.sceneMissing")}</p>
          )}
        </div>
      );
  }
}
