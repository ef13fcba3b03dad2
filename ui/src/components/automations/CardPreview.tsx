// A card's preview over the reference video's frame, at the output size of the profile's scene.
import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { AutomationCard } from "../../domains/automations/model";
import { actionSpec, cardData, outputCanvas, type CardScene } from "../../domains/automations/registry";
import { gradeCssFilter } from "../../domains/editor/grade";
import { resolveCaptionStyle } from "../../domains/captions/style";
import { allWords } from "../../domains/captionFrames/timing";
import { buildCues, cueAt, sampleTranscript } from "../../domains/captions/cues";
import { useSampleClock } from "../../domains/captions/useSampleClock";
import { CaptionLook } from "../captions/CaptionLook";
import { useElementSize } from "../editor/FitBox";
import { captionDesignOfCard, chatBackdrop, chatBoxOfCard, gradeOfCard, layerBoxOf, layerEntryOf, sceneOfCard } from "../../domains/automations/cardEdits";
import { windowOf } from "../../domains/automations/layerWindow";
import { findSourceEntry, type AutomationSources } from "../../domains/automations/sources";
import { LayerLook } from "./LayerLook";
import { SceneSlots, type FramingRow } from "./SceneFraming";

export interface ReferenceFrame {
  url: string | null;
  width?: number | null;
  height?: number | null;
}

/** The sample words playing in a caption design, as a caption run shows them, where the design places them. */
function CaptionSample({ design, width, height }: { design: Record<string, unknown> | null; width: number; height: number }) {
  const { t } = useTranslation();
  const layer = useRef<HTMLDivElement>(null);
  const shownHeight = useElementSize(layer).height;
  const style = useMemo(() => resolveCaptionStyle(design, width, height), [design, width, height]);
  const words = useMemo(() => allWords(sampleTranscript(t("caption.sampleText")).segments), [t]);
  const cues = useMemo(() => buildCues(words, style.wordsPerChunk), [words, style.wordsPerChunk]);
  const shown = cueAt(cues, useSampleClock(true), true);
  const place = design && typeof design.position === "object" && design.position ? (design.position as { x?: unknown; y?: unknown }) : {};
  const x = typeof place.x === "number" ? place.x : 0.5;
  const y = typeof place.y === "number" ? place.y : 0.8;
  return (
    <div ref={layer} className="card-preview-caption-layer">
      {shown && (
        <span className="card-preview-caption" data-testid="card-preview-caption" style={{ left: `${x * 100}%`, top: `${y * 100}%` }}>
          <CaptionLook
            style={style}
            words={shown.cue.words.map((word) => word.text)}
            active={shown.active}
            offset={shown.cue.offset}
            // The frame scales the output down: the look is drawn at the height shown.
            frameHeight={shownHeight > 0 ? shownHeight : height}
            chunkKey={shown.cue.start}
          />
        </span>
      )}
    </div>
  );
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
