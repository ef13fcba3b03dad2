// A card's preview over the reference video's frame, at the output size of the profile's scene.
import { useTranslation } from "react-i18next";
import type { AutomationCard } from "../../domains/automations/model";
import { actionSpec, cardData, outputCanvas, type CardScene } from "../../domains/automations/registry";
import { gradeCssFilter } from "../../domains/editor/grade";
import { captionDesignOfCard, chatBackdrop, chatBoxOfCard, gradeOfCard, layerBoxOf, layerEntryOf, sceneOfCard } from "../../domains/automations/cardEdits";
import { windowOf } from "../../domains/automations/layerWindow";
import { findSourceEntry, type AutomationSources } from "../../domains/automations/sources";
import { CaptionSample } from "./CaptionSample";
import { LayerLook } from "./LayerLook";
import { SceneSlots, type FramingRow } from "./SceneFraming";

export interface ReferenceFrame {
  url: string | null;
  width?: number | null;
  height?: number | null;
}

export function CardPreview({ card, scene, reference, sources, introUrl }: {
  card: AutomationCard;
  scene: Partial<CardScene> | null;
  reference: ReferenceFrame;
  sources?: AutomationSources;
  introUrl?: string | null;
}) {
  const { t } = useTranslation();
  const spec = actionSpec(card.kind);
  if (!spec?.preview) return null;
  const size = outputCanvas(scene, reference.width, reference.height);
  const data = cardData(card);
  const frame = (children: React.ReactNode, url = reference.url, filter?: string) => (
    <div className="card-preview-frame" style={{ aspectRatio: `${size.width} / ${size.height}`, ["--frame-ratio" as string]: size.width / size.height }}>
      {url && <img src={url} alt="" style={filter ? { filter } : undefined} />}
      {children}
    </div>
  );
  switch (spec.preview.kind) {
    case "video":
      return <div className="card-preview" data-testid="card-preview">{frame(null, introUrl ?? null)}</div>;
    case "grade": {
      const filter = gradeCssFilter(gradeOfCard(card, sources?.gradePresets));
      return (
        <div className="card-preview card-preview-pair" data-testid="card-preview">
          <figure>{frame(null)}<figcaption>{t("automations.preview.before")}</figcaption></figure>
          <figure data-testid="card-preview-after" data-filter={filter}>{frame(null, reference.url, filter)}<figcaption>{t("automations.preview.after")}</figcaption></figure>
        </div>
      );
    }
    case "caption":
      return (
        <div className="card-preview" data-testid="card-preview">
          {frame(<CaptionSample design={captionDesignOfCard(card, sources?.captionPresets)} width={size.width} height={size.height} />)}
        </div>
      );
    case "overlay": {
      const overlay = sources ? findSourceEntry(sources.overlays, card.config.overlayAsset) : undefined;
      return (
        <div className="card-preview" data-testid="card-preview">
          {frame(overlay?.url ? <img className="card-preview-overlay" src={overlay.url} alt="" /> : null)}
        </div>
      );
    }
    case "asset": {
      const entry = sources ? layerEntryOf(card, sources) : undefined;
      const box = layerBoxOf(data, (entry?.value ?? null) as { position?: unknown } | null);
      const window = windowOf(data);
      const partial = window.from > 0 || window.to < 1;
      return (
        <div className="card-preview" data-testid="card-preview">
          {frame(
            <span className="card-preview-layer" style={{ left: `${box.x * 100}%`, top: `${box.y * 100}%`, width: `${box.width * 100}%`, height: `${box.height * 100}%` }}>
              <LayerLook card={card} entry={entry} />
            </span>,
          )}
          {partial && <small className="automation-muted">{t("automations.preview.window", { from: Math.round(window.from * 100), to: Math.round(window.to * 100) })}</small>}
        </div>
      );
    }
    case "scene": {
      // An older card names a saved scene instead of holding its own.
      const own = card.kind === "editPreset" ? sceneOfCard(card, sources?.scenePresets) : null;
      const rows = own && own.rows.length > 0 ? (own.rows as FramingRow[]) : null;
      return (
        <div className="card-preview" data-testid="card-preview">
          {frame(rows ? <SceneSlots rows={rows} frameUrl={reference.url} /> : null, rows ? null : reference.url)}
        </div>
      );
    }
    case "chat": {
      const box = chatBoxOfCard(card, 60);
      return (
        <div className="card-preview" data-testid="card-preview">
          {frame(<span className="card-preview-layer" data-testid="card-preview-chat" style={{ left: `${box.x * 100}%`, top: `${box.y * 100}%`, width: `${box.width * 100}%`, height: `${box.height * 100}%`, background: chatBackdrop(box) }} />)}
        </div>
      );
    }
    default:
      return <div className="card-preview" data-testid="card-preview">{frame(null)}</div>;
  }
}
