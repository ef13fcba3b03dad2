// "Personalizar": a card's own settings, edited against a reference video.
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
  pickLayerAsset,
  transitionFromPreset,
  withCardData,
  type CardScene,
  type LayerAsset,
  type SourceName,
} from "../../domains/automations/registry";
import { centredRegion } from "../../domains/automations/layerWindow";
import { flushAutomationWrites } from "../../domains/automations/store";
import type { AutomationSources, SourceEntry } from "../../domains/automations/sources";
import { CaptionSetup } from "../captions/CaptionSetup";
import { SceneFraming, type FramingRow } from "./SceneFraming";

export interface ReferenceVideo {
  title: string;
  frameUrl: string | null;
  width: number;
  height: number;
  durationSeconds: number;
}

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
    next.rows = [{ ...rows[0]!, regions: [{ ...rows[0]!.regions[0]!, ...centredRegion(sourceW, sourceH, outW, outH) }] }];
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
      return withCardData(card.config, chatFromPreset(saved, seconds));
    default: {
      if (!LAYER_SOURCE_FIELD[card.kind]) return null;
      const picked = pickLayerAsset(card.kind, card.config, data, { ...(saved as Partial<LayerAsset>), id: entry.id });
      return withCardData(picked.config, picked.data);
    }
  }
}

export function CardEditorDialog({ open, card, reference, sources, onConfig, onClose }: {
  open: boolean;
  card: AutomationCard;
  reference: ReferenceVideo | null;
  sources: AutomationSources;
  onConfig(config: Record<string, unknown>): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const data = cardData(card);
  const name = t(`automations.actions.${card.kind}.title`);
  const base = BASE_SOURCE[card.kind];
  const close = () => {
    flushAutomationWrites();
    onClose();
  };
  const scene = card.kind === "editPreset" && reference ? ((data as unknown as CardScene | null) ?? blankScene(reference.width, reference.height)) : null;
  const layerSource = LAYER_SOURCE_FIELD[card.kind];
  const hasAsset = layerSource !== undefined && typeof card.config[layerSource] === "string" && card.config[layerSource] !== "";
  return (
    <Modal open={open} onOpenChange={(next) => !next && close()} title={t("automations.cardEditor.title", { name })} className="card-editor" testId="card-editor">
      <div className="card-editor-bar">
        <span className="automation-muted">{t("automations.cardEditor.viewOn")}</span>
        <strong>{reference?.title ?? t("automations.cardEditor.noVideo")}</strong>
        {base && (
          <select
            className="input"
            aria-label={t("automations.cardEditor.base")}
            value=""
            onChange={(event) => {
              const entry = sources[base].find((item) => item.id === event.target.value);
              const next = entry ? importBase(card, entry, reference?.durationSeconds ?? 0) : null;
              if (next) onConfig(next);
            }}
          >
            <option value="">{t("automations.cardEditor.importFrom")}</option>
            {sources[base].map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ))}
          </select>
        )}
        {data && (
          <button type="button" className="button" onClick={() => onConfig(withCardData(card.config, null))}>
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
                  onClick={() => onConfig(withCardData(card.config, { ...switchFormat(scene, vertical, reference.width, reference.height) }))}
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
              onChange={(rows) => onConfig(withCardData(card.config, { ...scene, rows }))}
            />
          </>
        )}
        {layerSource && <p className="automation-muted">{hasAsset ? t("automations.cardEditor.layerWithAsset") : t("automations.cardEditor.layerOwn")}</p>}
        {card.kind !== "editPreset" && <p className="automation-muted">{t("automations.cardEditor.elsewhere")}</p>}
      </div>
      <div className="modal-actions">
        <button type="button" className="button button-primary" onClick={close}>
          {t("automations.cardEditor.done")}
        </button>
      </div>
    </Modal>
  );
}
