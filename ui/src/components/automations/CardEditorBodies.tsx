// The card editor's body for each kind but the scene: what it edits of the
// card's own settings, against the reference video.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../core/bridge";
import { useFonts } from "../../domains/fonts/hooks";
import type { ChatBoxRecord } from "../../domains/chatBoxes/model";
import { gradeCssFilter } from "../../domains/editor/grade";
import { SCENE_TRANSITION_KINDS } from "../../domains/editor/scenes";
import type { AutomationCard } from "../../domains/automations/model";
import { cardData } from "../../domains/automations/registry";
import {
  chatBackdrop,
  chatBoxOfCard,
  gradeOfCard,
  hasLayerAsset,
  layerBoxOf,
  layerEntryOf,
  ownStyleOf,
  SEAM_DEFAULT,
  SEAM_MAX,
  SEAM_MIN,
  SEAM_STEP,
  seamOfCard,
  transitionOfCard,
  withDataKey,
  withLayerBox,
  withOwnStyle,
  withSeam,
} from "../../domains/automations/cardEdits";
import type { AutomationSources } from "../../domains/automations/sources";
import { GradePanel, TransitionPanel } from "../editor/RegionEffectTabs";
import { BoxOverFrame } from "./BoxOverFrame";
import { ChatBoxSettings } from "../editor/ChatBoxControls";
import { ImageSettingsControls, ShapeStyleControls, Slider, TextStyleControls } from "./LayerStyleControls";
import { LayerLook } from "./LayerLook";

export interface EditorReference {
  itemId?: string;
  title: string;
  frameUrl: string | null;
  width: number;
  height: number;
  durationSeconds: number;
}

export interface BodyProps {
  card: AutomationCard;
  reference: EditorReference | null;
  sources: AutomationSources;
  /** Output width and height of the profile's scene. */
  output: { width: number; height: number };
  /** A change stored a moment after the last one. */
  edit(config: Record<string, unknown>): void;
}

function Frame({ url, aspect, filter, testId }: { url: string | null; aspect: number; filter?: string; testId?: string }) {
  return (
    <div className="card-editor-frame" style={{ aspectRatio: String(aspect), width: `min(100%, calc(60vh * ${aspect}))` }} data-testid={testId}>
      {url && <img src={url} alt="" style={filter ? { filter } : undefined} />}
    </div>
  );
}

export function GradeBody({ card, reference, sources, output, edit }: BodyProps) {
  const grade = gradeOfCard(card, sources.gradePresets);
  return (
    <div className="card-editor-split">
      <Frame url={reference?.frameUrl ?? null} aspect={output.width / output.height} filter={gradeCssFilter(grade)} testId="card-editor-grade-preview" />
      <GradePanel grade={grade} onChange={(next) => edit(withDataKey(card.config, "grade", next))} />
    </div>
  );
}

export function TransitionBody({ card, reference, sources, edit }: BodyProps) {
  const { t } = useTranslation();
  const seam = seamOfCard(card);
  const [duration, setDuration] = useState(seam?.duration ?? SEAM_DEFAULT);
  return (
    <div className="card-editor-transition">
      <p className="automation-muted">{t("automations.cardEditor.transitionNote")}</p>
      <TransitionPanel
        transition={transitionOfCard(card, sources.transitionPresets)}
        length={reference && reference.durationSeconds > 0 ? reference.durationSeconds : 10}
        onChange={(next) => edit(withDataKey(card.config, "transition", next))}
      />
      <section className="automation-block" data-testid="card-editor-seam">
        <h4>{t("automations.cardEditor.seamTitle")}</h4>
        <small className="automation-muted">{t("automations.cardEditor.seamHint")}</small>
        <div className="automation-chips" role="radiogroup" aria-label={t("automations.cardEditor.seamTitle")}>
          <button type="button" role="radio" aria-checked={seam === null} className={`automation-chip${seam === null ? " is-on" : ""}`} onClick={() => edit(withSeam(card.config, null))}>
            {t("automations.cardEditor.seamCut")}
          </button>
          {SCENE_TRANSITION_KINDS.map((kind) => (
            <button
              key={kind}
              type="button"
              role="radio"
              aria-checked={seam?.kind === kind}
              className={`automation-chip${seam?.kind === kind ? " is-on" : ""}`}
              onClick={() => edit(withSeam(card.config, { kind, duration }))}
            >
              {t(`editor.sceneTransition.kind_${kind}`)}
            </button>
          ))}
        </div>
        {seam && (
          <Slider
            label={t("automations.cardEditor.seamDuration")}
            value={duration}
            shown={`${duration.toFixed(2).replace(".", ",")} s`}
            min={SEAM_MIN}
            max={SEAM_MAX}
            step={SEAM_STEP}
            onChange={(value) => {
              setDuration(value);
              edit(withSeam(card.config, { kind: seam.kind, duration: value }));
            }}
          />
        )}
      </section>
    </div>
  );
}

/** The recorded chat of the reference video; empty when it has none or it cannot be read. */
function useReferenceChat(itemId: string | undefined): ChatBoxRecord[] | null {
  const [records, setRecords] = useState<ChatBoxRecord[] | null>(null);
  useEffect(() => {
    if (!itemId) {
      setRecords([]);
      return;
    }
    let live = true;
    invoke<unknown>("read_chat_records", { recordingId: itemId }).then(
      (answer) => live && setRecords(Array.isArray(answer) ? (answer as ChatBoxRecord[]) : []),
      () => live && setRecords([]),
    );
    return () => {
      live = false;
    };
  }, [itemId]);
  return records;
}

const SHOWN_MESSAGES = 8;

export function ChatBody({ card, reference, output, edit }: BodyProps) {
  const { t } = useTranslation();
  const records = useReferenceChat(reference?.itemId);
  const box = chatBoxOfCard(card, reference?.durationSeconds ?? 0);
  const store = (next: typeof box) => edit(withDataKey(card.config, "box", next));
  const messages = (records ?? []).filter((record) => record.kind === "msg" && typeof record.text === "string").slice(-SHOWN_MESSAGES);
  return (
    <div className="card-editor-split">
      <div>
        <BoxOverFrame
          box={box}
          frameUrl={reference?.frameUrl ?? null}
          aspect={output.width / output.height}
          label={t("automations.chat.box")}
          boxStyle={{ background: chatBackdrop(box), color: box.textColor, fontSize: `${box.fontSize / 19.2}cqh` }}
          onChange={(place) => store({ ...box, ...place })}
        >
          <ul className="card-editor-chat-lines">
            {messages.map((record, index) => (
              <li key={record.id ?? index}>
                <strong style={{ color: record.color ?? undefined }}>{record.name ?? record.nick}</strong> {record.text}
              </li>
            ))}
          </ul>
        </BoxOverFrame>
        {records !== null && messages.length === 0 && <p className="automation-muted">{t("automations.cardEditor.chatEmpty")}</p>}
      </div>
      <div data-testid="chat-style">
        <ChatBoxSettings box={box} onChange={(change) => store({ ...box, ...change })} />
      </div>
    </div>
  );
}

export function LayerBody({ card, reference, sources, output, edit }: BodyProps) {
  const { t } = useTranslation();
  const entry = layerEntryOf(card, sources);
  const asset = (entry?.value ?? null) as { position?: unknown } | null;
  const withAsset = hasLayerAsset(card);
  const box = layerBoxOf(cardData(card), asset);
  const styleKey = card.kind === "text" ? "text" : card.kind === "shape" ? "shape" : "image";
  const style = ownStyleOf(card, styleKey);
  const restyle = (next: Record<string, unknown>) => edit(withOwnStyle(card, styleKey, next, asset));
  const { fonts } = useFonts();
  return (
    <div className="card-editor-split">
      <BoxOverFrame
        box={box}
        frameUrl={reference?.frameUrl ?? null}
        aspect={output.width / output.height}
        label={t(`automations.actions.${card.kind}.title`)}
        onChange={(place) => edit(withLayerBox(card, place, asset))}
      >
        <LayerLook card={card} entry={entry} />
      </BoxOverFrame>
      <div>
        <p className="automation-muted">{withAsset ? t("automations.cardEditor.layerWithAsset") : card.kind !== "media" ? t("automations.cardEditor.layerOwn") : null}</p>
        {styleKey === "text" && !withAsset && <TextStyleControls style={style} fonts={fonts.map((font) => ({ family: font.syntheticFamily, label: font.name }))} onChange={restyle} />}
        {styleKey === "shape" && !withAsset && <ShapeStyleControls style={style} onChange={restyle} />}
        {styleKey === "image" && <ImageSettingsControls style={style} onChange={restyle} />}
      </div>
    </div>
  );
}
