// The body of one review step: what the card lets the user change for this
// one video (framing, words, layer place, overlay, caption style, chat box,
// post text). Answers and texts are data: everything here is shown as plain text.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { AutomationCard } from "../../domains/automations/model";
import { captionDesignOfCard, hasLayerAsset, keepInFrame, layerBoxOf, layerEntryOf, ownStyleOf } from "../../domains/automations/cardEdits";
import { captionFromPreset, cardData, chatFromPreset, withCardData, type ReviewKind } from "../../domains/automations/registry";
import type { PublishAnswer, SceneRow, ShownOverlay } from "../../domains/automations/review";
import { findSourceEntry, type AutomationSources } from "../../domains/automations/sources";
import { resolveVars, type VarItem } from "../../domains/automations/vars";
import { useFonts } from "../../domains/fonts/hooks";
import { NETWORKS, publishIssues, type CardNetworkSettings } from "../../domains/publish/networks";
import { PublishConfigDialog } from "../publish/NetworkConfigSection";
import { AssetUploadDialog, type UploadTarget } from "./AssetUploadDialog";
import { BoxOverFrame } from "./BoxOverFrame";
import { CaptionDesignEditor } from "./CaptionDesignEditor";
import { ChatBody } from "./CardEditorBodies";
import { ImageSettingsControls, ShapeStyleControls, TextStyleControls } from "./LayerStyleControls";
import { LayerLook } from "./LayerLook";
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
  /** A still of the video (its thumbnail). */
  frameUrl: string | null;
  /** The video file served to the page, moved through by the framing's "Momento". */
  url: string | null;
  width: number;
  height: number;
  durationSeconds: number;
  /** The cut's range in the video, in the extract dialog. */
  window?: { from: number; to: number } | null;
  /** The library item whose recorded chat a chat step shows. */
  itemId?: string;
}

export interface ReviewStepProps {
  kind: ReviewKind;
  card: AutomationCard;
  video: ReviewVideo | null;
  /** What the placeholders of a text are filled from. */
  item: VarItem | null;
  /** The governing scene's output size. */
  output: { width: number; height: number };
  /** The overlay the render lays over the scene, as chosen for this video. */
  overlay: ShownOverlay | null;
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

function PickList({ entries, value, onPick, label, upload }: { entries: AutomationSources["media"]; value: string; onPick(id: string): void; label: string; upload?: UploadTarget }) {
  const { t } = useTranslation();
  const [uploading, setUploading] = useState(false);
  // A saved one that no longer exists shows none chosen.
  const shown = entries.some((entry) => entry.id === value) ? value : (findSourceEntry(entries, value)?.id ?? "");
  return (
    <div className="review-picks" role="radiogroup" aria-label={label}>
      {[{ id: "", label: t("automations.review.none") }, ...entries].map((entry) => (
        <button key={entry.id || "none"} type="button" role="radio" aria-checked={entry.id === shown} className={`automation-chip${entry.id === shown ? " is-on" : ""}`} onClick={() => onPick(entry.id)}>
          {entry.label}
        </button>
      ))}
      {upload && (
        <button type="button" className="button small" data-testid="review-add-file" onClick={() => setUploading(true)}>
          {t("automations.review.addFile")}
        </button>
      )}
      {upload && uploading && (
        <AssetUploadDialog
          target={upload}
          title={t(upload === "asset" ? "automations.inspector.addMediaTitle" : "automations.inspector.addOverlayTitle")}
          onSaved={(saved) => onPick(saved.id)}
          onClose={() => setUploading(false)}
        />
      )}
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

/** The layer a text, media or shape step draws: the card's data with this video's box, style, words and pick laid over it. */
export function layerDraftOf(card: AutomationCard, answer: StepAnswer, words: string): AutomationCard {
  const config: Record<string, unknown> = { ...card.config };
  if (card.kind === "text") config.content = words;
  if (card.kind === "media" && answer.pick !== undefined) config.asset = answer.pick;
  const data = { ...(cardData(card) ?? {}), ...(answer.layer ?? {}) };
  return { ...card, config: Object.keys(data).length > 0 ? withCardData(config, data) : config };
}

/** The words a text step starts from: the answer's, else the card's with its placeholders filled from the item. */
export function reviewWords(card: AutomationCard, answer: StepAnswer, item: VarItem | null): string {
  if (answer.text !== undefined) return answer.text;
  const content = text(card.config.content);
  return item ? resolveVars(content, item) : content;
}

const STYLE_KEY: Record<string, "text" | "shape" | "image"> = { text: "text", shape: "shape", media: "image" };

function LayerEditor({ card, video, item, output, sources, answer, onAnswer }: Pick<ReviewStepProps, "card" | "video" | "item" | "output" | "sources" | "answer" | "onAnswer">) {
  const { t } = useTranslation();
  const { fonts } = useFonts();
  const words = reviewWords(card, answer, item);
  const draft = layerDraftOf(card, answer, words);
  const entry = layerEntryOf(draft, sources);
  const asset = (entry?.value ?? null) as { position?: unknown } | null;
  const box = layerBoxOf(cardData(draft), asset);
  const styleKey = STYLE_KEY[card.kind] ?? "image";
  const withAsset = hasLayerAsset(draft);
  const style = ownStyleOf(draft, styleKey);
  const restyle = (next: Record<string, unknown>) =>
    onAnswer({ layer: { ...box, ...(answer.layer ?? {}), [styleKey]: styleKey === "text" ? { ...next, text: words } : next } });
  return (
    <div className="review-layer-editor">
      <BoxOverFrame
        box={box}
        frameUrl={video?.frameUrl ?? null}
        aspect={output.width / output.height}
        label={t(`automations.actions.${card.kind}.title`)}
        onChange={(place) => onAnswer({ layer: { ...(answer.layer ?? {}), ...keepInFrame(place) } })}
      >
        <LayerLook card={draft} entry={entry} />
      </BoxOverFrame>
      {styleKey === "text" && !withAsset && <TextStyleControls style={style} words={false} fonts={fonts.map((font) => ({ family: font.syntheticFamily, label: font.name }))} onChange={restyle} />}
      {styleKey === "shape" && !withAsset && <ShapeStyleControls style={style} onChange={restyle} />}
      {styleKey === "image" && <ImageSettingsControls style={style} onChange={restyle} />}
    </div>
  );
}

// Chat boxes get a fresh uid each time they are made: compared without it.
const comparable = (value: unknown) => (value && typeof value === "object" ? { ...(value as Record<string, unknown>), uid: undefined } : value);
const same = (a: unknown, b: unknown) => a !== undefined && JSON.stringify(comparable(a)) === JSON.stringify(comparable(b));

/** A caption design or chat box for this video, set here or taken from the saved ones; none chosen keeps the card's. */
function SavedStylePick({ kind, card, video, output, sources, answer, onAnswer }: Pick<ReviewStepProps, "card" | "video" | "output" | "sources" | "answer" | "onAnswer"> & { kind: "caption" | "chat" }) {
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
      {kind === "caption" && <CaptionDesignStep card={card} video={video} output={output} sources={sources} answer={answer} onAnswer={onAnswer} />}
      {kind === "chat" && <ChatBoxStep card={card} video={video} sources={sources} answer={answer} onAnswer={onAnswer} />}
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

const asDesign = (value: unknown): Record<string, unknown> | null => (value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null);

/** The caption design for this video over its frame: the answer's, else the card's. */
function CaptionDesignStep({ card, video, output, sources, answer, onAnswer }: Pick<ReviewStepProps, "card" | "video" | "output" | "sources" | "answer" | "onAnswer">) {
  const design = asDesign(answer.design) ?? captionDesignOfCard(card, sources.captionPresets);
  return <CaptionDesignEditor design={design} frameUrl={video?.frameUrl ?? null} output={output} onDesign={(next) => onAnswer({ design: next })} />;
}

/** The chat box for this video over its frame, with the video's recorded chat: the answer's, else the card's, else a default one. */
function ChatBoxStep({ card, video, sources, answer, onAnswer }: Pick<ReviewStepProps, "card" | "video" | "sources" | "answer" | "onAnswer">) {
  const data = cardData(card) ?? {};
  const shown: AutomationCard = answer.chatBox !== undefined ? { ...card, config: withCardData(card.config, { ...data, box: answer.chatBox }) } : card;
  const seconds = video?.window ? video.window.to - video.window.from : (video?.durationSeconds ?? 0);
  const reference = video ? { itemId: video.itemId, title: "", frameUrl: video.frameUrl, width: video.width, height: video.height, durationSeconds: seconds } : null;
  const size = { width: video?.width || 1920, height: video?.height || 1080 };
  return <ChatBody card={shown} reference={reference} sources={sources} output={size} edit={(config) => onAnswer({ chatBox: cardData({ config })?.box })} />;
}

export function ReviewStep({ kind, card, video, item, output, overlay, sceneRows, onSceneRows, sources, answer, onAnswer }: ReviewStepProps) {
  const { t } = useTranslation();
  switch (kind) {
    case "publish":
      return <PublishBody card={card} answer={answer} onAnswer={onAnswer} />;
    case "caption":
    case "chat":
      return <SavedStylePick kind={kind} card={card} video={video} output={output} sources={sources} answer={answer} onAnswer={onAnswer} />;
    case "text":
    case "layer":
      return (
        <div className="review-layer-step">
          {card.kind === "media" && (
            <PickList entries={sources.media} value={answer.pick ?? text(card.config.asset)} onPick={(pick) => onAnswer({ pick })} label={t("automations.fields.asset")} upload="asset" />
          )}
          {kind === "text" && (
            <label className="field">
              <span>{t("automations.review.words")}</span>
              <textarea className="input" data-testid="review-words" value={reviewWords(card, answer, item)} onChange={(event) => onAnswer({ text: event.target.value })} />
            </label>
          )}
          <LayerEditor card={card} video={video} item={item} output={output} sources={sources} answer={answer} onAnswer={onAnswer} />
        </div>
      );
    case "overlay":
    case "scene":
      return (
        <div className="review-scene-step">
          {kind === "overlay" && (
            <PickList
              entries={sources.overlays}
              value={answer.pick ?? text(card.config.overlayAsset)}
              onPick={(pick) => onAnswer({ pick })}
              label={t("automations.fields.overlayAsset")}
              upload="overlayAsset"
            />
          )}
          {video && sceneRows ? (
            <>
              <SceneFraming
                rows={sceneRows as FramingRow[]}
                frameUrl={video.frameUrl}
                video={video.url ? { url: video.url, duration: video.durationSeconds, window: video.window ?? null } : null}
                overlay={overlay}
                sourceWidth={video.width}
                sourceHeight={video.height}
                outW={output.width}
                outH={output.height}
                onChange={(rows) => onSceneRows(rows as SceneRow[])}
              />
              <small className="automation-muted">{t("automations.review.framingNote")}</small>
            </>
          ) : (
            <p className="automation-muted">{t("automations.review.sceneMissing")}</p>
          )}
        </div>
      );
  }
}
