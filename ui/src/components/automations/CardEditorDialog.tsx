// "Personalizar": a card's own settings, edited against a reference video.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import type { AutomationCard } from "../../domains/automations/model";
import {
  blankScene,
  captionFromPreset,
  cardData,
  chatFromPreset,
  gradeFromPreset,
  LAYER_SOURCE_FIELD,
  outputCanvas,
  pickLayerAsset,
  transitionFromPreset,
  withCardData,
  type CardScene,
  type LayerAsset,
  type SourceName,
} from "../../domains/automations/registry";
import { fitRegionToAspect } from "../../domains/automations/layerWindow";
import { savedSceneOf } from "../../domains/automations/cardEdits";
import { flushAutomationWrites } from "../../domains/automations/store";
import type { AutomationSources, SourceEntry } from "../../domains/automations/sources";
import { CaptionSetup } from "../captions/CaptionSetup";
import { SceneFraming, type FramingRow } from "./SceneFraming";
import { defaultChatBox } from "../../domains/chatBoxes/model";
import { usePresetSources } from "../../domains/automations/savedSources";
import { ChatBody, GradeBody, LayerBody, TransitionBody, type BodyProps, type EditorReference } from "./CardEditorBodies";
import { CaptionCardBody } from "./CaptionCardBody";
import { flushDelayedStores, useDelayedStore } from "./useDelayedStore";

export type ReferenceVideo = EditorReference;

const BASE_SOURCE: Record<string, SourceName> = {
  grade: "gradePresets",
  transition: "transitionPresets",
  caption: "captionPresets",
  chatOverlay: "chatPresets",
  media: "media",
  text: "textAssets",
  shape: "shapeAssets",
};

const VERTICAL = { outW: 1080, outH: 1920 };

/** The scene after a format switch; a one-region scene is refitted to the new output. */
export function switchFormat(scene: CardScene, vertical: boolean, sourceW: number, sourceH: number): CardScene {
  const outW = vertical ? VERTICAL.outW : sourceW;
  const outH = vertical ? VERTICAL.outH : sourceH;
  const next: CardScene = { ...scene, preserveSource: !vertical, outW, outH };
  const rows = scene.rows as FramingRow[];
  if (rows.length === 1 && rows[0]!.regions.length === 1) {
    next.rows = [{ ...rows[0]!, regions: [{ ...rows[0]!.regions[0]!, ...fitRegionToAspect(sourceW, sourceH, outW, outH) }] }];
  }
  return next;
}

/** The card's data after choosing a saved base; null when the entry carries nothing to copy. */
export function importBase(card: AutomationCard, entry: SourceEntry, seconds: number): Record<string, unknown> | null {
  const data = cardData(card);
  const saved = (entry.value ?? {}) as Record<string, unknown>;
  switch (card.kind) {
    case "grade":
      return withCardData(card.config, gradeFromPreset(saved));
    case "transition":
      return withCardData(card.config, { ...transitionFromPreset(saved), ...(data && "seam" in data ? { seam: data.seam } : {}) });
    case "caption":
      return withCardData(card.config, captionFromPreset(saved));
    case "chatOverlay":
      return withCardData(card.config, chatFromPreset(saved, seconds, { ...defaultChatBox("", "chat", Math.max(1, seconds)) }));
    default: {
      if (!LAYER_SOURCE_FIELD[card.kind]) return null;
      const picked = pickLayerAsset(card.kind, card.config, data, { ...(saved as Partial<LayerAsset>), id: entry.id });
      return withCardData(picked.config, picked.data);
    }
  }
}

function KindBody(props: BodyProps) {
  switch (props.card.kind) {
    case "grade":
      return <GradeBody {...props} />;
    case "transition":
      return <TransitionBody {...props} />;
    case "caption":
      return <CaptionCardBody {...props} />;
    case "chatOverlay":
      return <ChatBody {...props} />;
    case "media":
    case "text":
    case "shape":
      return <LayerBody {...props} />;
    default:
      return null;
  }
}

export function CardEditorDialog({ open, card, reference, sources, output, onConfig, onClose }: {
  open: boolean;
  card: AutomationCard;
  reference: ReferenceVideo | null;
  sources: AutomationSources;
  /** Output size of the profile's scene; the reference's size (else 1920 × 1080) when not given. */
  output?: { width: number; height: number };
  onConfig(config: Record<string, unknown>): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  usePresetSources(open);
  // The editor works on a draft of the config: controls move it at once, the profile a moment later.
  const [draft, setDraft] = useState(card.config);
  const [version, setVersion] = useState(0);
  const store = useDelayedStore(onConfig);
  const edit = (config: Record<string, unknown>) => {
    setDraft(config);
    store(config);
  };
  const replace = (config: Record<string, unknown>) => {
    // A change still waiting goes first, so it cannot land over this one.
    flushDelayedStores();
    setDraft(config);
    onConfig(config);
    setVersion((value) => value + 1);
  };
  const current: AutomationCard = { ...card, config: draft };
  const data = cardData(current);
  const name = t(`automations.actions.${card.kind}.title`);
  const base = BASE_SOURCE[card.kind];
  const close = () => {
    flushDelayedStores();
    flushAutomationWrites();
    onClose();
  };
  // One blank scene per reference, so the framing editor is not reset by each redraw.
  const blank = useMemo(() => (reference ? blankScene(reference.width, reference.height) : null), [reference?.width, reference?.height]); // eslint-disable-line react-hooks/exhaustive-deps
  // An older card starts from the saved scene it names.
  const saved = useMemo(() => (card.kind === "editPreset" ? savedSceneOf(card, sources.scenePresets) : null), [card.kind, card.config.preset, sources.scenePresets]); // eslint-disable-line react-hooks/exhaustive-deps
  const own = data && Array.isArray(data.rows) ? (data as unknown as CardScene) : null;
  const scene = card.kind === "editPreset" && reference ? (own ?? saved ?? blank) : null;
  const size = output ?? { width: reference?.width || 1920, height: reference?.height || 1080 };
  return (
    <Modal open={open} onOpenChange={(next) => !next && close()} title={t("automations.cardEditor.title", { name })} className="card-editor" testId="card-editor">
      <div className="card-editor-bar">
        <span className="automation-muted">{t("automations.cardEditor.viewOn")}</span>
        <strong>{reference?.title ?? t("automations.cardEditor.noVideo")}</strong>
        {base && (
          <label className="card-editor-base">
            <span>{t("automations.cardEditor.base")}</span>
            <select
              className="input"
              value=""
              onChange={(event) => {
                const entry = sources[base].find((item) => item.id === event.target.value);
                const next = entry ? importBase(current, entry, reference?.durationSeconds ?? 0) : null;
                if (next) replace(next);
              }}
            >
              <option value="">{t("automations.cardEditor.importFrom")}</option>
              {sources[base].map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
        )}
        {data && (
          <button type="button" className="button" onClick={() => replace(withCardData(draft, null))}>
            {t("automations.cardEditor.clear")}
          </button>
        )}
      </div>
      {base && <small className="automation-muted">{t("automations.cardEditor.importNote")}</small>}
      <div className="card-editor-body">
        {card.kind === "editPreset" && !reference && <p>{t("automations.cardEditor.sceneNoVideo")}</p>}
        {card.kind === "caption" && <CaptionSetup />}
        {scene && reference && (
          <>
            <div className="automation-chips" role="radiogroup">
              {[false, true].map((vertical) => (
                <button
                  key={String(vertical)}
                  type="button"
                  role="radio"
                  aria-checked={vertical === (scene.preserveSource !== true)}
                  className={`automation-chip${vertical === (scene.preserveSource !== true) ? " is-on" : ""}`}
                  onClick={() => replace(withCardData(draft, { ...switchFormat(scene, vertical, reference.width, reference.height) }))}
                >
                  {vertical ? t("automations.cardEditor.formatVertical") : t("automations.cardEditor.formatOriginal")}
                </button>
              ))}
            </div>
            <SceneFraming
              rows={scene.rows as FramingRow[]}
              frameUrl={reference.frameUrl}
              sourceWidth={reference.width}
              sourceHeight={reference.height}
              outW={outputCanvas(scene, reference.width, reference.height).width}
              outH={outputCanvas(scene, reference.width, reference.height).height}
              key={version}
              onChange={(rows) => {
                const next = withCardData(draft, { ...scene, rows });
                setDraft(next);
                onConfig(next);
              }}
            />
          </>
        )}
        <KindBody key={version} card={current} reference={reference} sources={sources} output={size} edit={edit} />
      </div>
      <div className="modal-actions">
        <button type="button" className="button button-primary" onClick={close}>
          {t("automations.cardEditor.done")}
        </button>
      </div>
    </Modal>
  );
}
