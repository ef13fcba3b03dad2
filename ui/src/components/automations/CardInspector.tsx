// Options of the selected card, built from the card registry.
import { useEffect, useState } from "react";
import { STORE_DELAY_MS, useDelayedStore } from "./useDelayedStore";
import { useTranslation } from "react-i18next";
import type { AutomationCard, AutomationContext } from "../../domains/automations/model";
import {
  actionSpec,
  cardData,
  EDITABLE_KINDS,
  FALLBACK_LAYER,
  fieldVisible,
  LAYER_SOURCE_FIELD,
  pickLayerAsset,
  reviewOf,
  withCardData,
  type ActionField,
  type LayerAsset,
} from "../../domains/automations/registry";
import { findSourceEntry, type AutomationSources } from "../../domains/automations/sources";
import { cardHint, cardTitle } from "../../domains/automations/cardView";
import { windowOf } from "../../domains/automations/layerWindow";
import { WindowControl } from "./WindowControl";
import { CaptionSetup } from "../captions/CaptionSetup";
import { chosenNetworks, NETWORKS } from "../../domains/publish/networks";

export const TEXT_STORE_DELAY_MS = STORE_DELAY_MS;

/** Turns one network on or off in a card's label text; the labels stay in catalogue order. */
export function toggleNetwork(text: string, id: string): string {
  const chosen = new Set<string>(chosenNetworks(text));
  if (chosen.has(id)) chosen.delete(id);
  else chosen.add(id);
  return NETWORKS.filter((network) => chosen.has(network.id))
    .map((network) => network.label)
    .join(", ");
}

export interface CardInspectorProps {
  card: AutomationCard | null;
  context: AutomationContext;
  sources: AutomationSources;
  hasReference: boolean;
  /** The card's preview over the reference frame. */
  preview?: React.ReactNode;
  /** Seconds of the reference video, when it has a duration. */
  referenceDuration?: number | null;
  onConfig(cardId: string, config: Record<string, unknown>): void;
  onDuplicate(cardId: string): void;
  onRemove(cardId: string): void;
  /** Opens the card editor on the reference video (built by the editor screens). */
  onCustomize?(card: AutomationCard): void;
  /** Opens the overlays screen's upload dialog for a media ("Adicionar mídia") or overlay field. */
  onAddAsset?(field: "asset" | "overlayAsset", title: string): void;
  /** Opens the per-network publish settings (built by the publishing screens). */
  onPublishConfig?(card: AutomationCard): void;
}

/** A text box that stores its value a moment after the last key. */
function DelayedText({ value, placeholder, label, onStore }: { value: string; placeholder?: string; label: string; onStore(value: string): void }) {
  const [draft, setDraft] = useState(value);
  const store = useDelayedStore(onStore, TEXT_STORE_DELAY_MS);
  useEffect(() => setDraft(value), [value]);
  return (
    <input
      className="input"
      aria-label={label}
      value={draft}
      placeholder={placeholder}
      onChange={(event) => {
        setDraft(event.target.value);
        store(event.target.value);
      }}
    />
  );
}

function FieldControl({ card, field, sources, onConfig, onAddAsset }: {
  card: AutomationCard;
  field: ActionField;
  sources: AutomationSources;
  onConfig(config: Record<string, unknown>): void;
  onAddAsset?: CardInspectorProps["onAddAsset"];
}) {
  const { t } = useTranslation();
  const label = t(`automations.fields.${field.key}`);
  const raw = card.config[field.key];
  const set = (value: unknown) => onConfig({ ...card.config, [field.key]: value });
  switch (field.type) {
    case "switch": {
      const on = (raw ?? field.defaultValue) === true;
      return (
        <label className="automation-switch">
          <input type="checkbox" checked={on} onChange={(event) => set(event.target.checked)} />
          <span>{label}</span>
        </label>
      );
    }
    case "text":
      return (
        <label className="automation-field">
          <span>{label}</span>
          <DelayedText value={typeof raw === "string" ? raw : ""} label={label} {...(field.placeholder ? { placeholder: field.placeholder } : {})} onStore={set} />
        </label>
      );
    case "datetime":
      return (
        <label className="automation-field">
          <span>{label}</span>
          <input className="input" type="datetime-local" value={typeof raw === "string" ? raw : ""} onChange={(event) => set(event.target.value)} />
        </label>
      );
    case "choice": {
      const value = typeof raw === "string" ? raw : String(field.defaultValue);
      return (
        <label className="automation-field">
          <span>{label}</span>
          <select className="input" value={value} onChange={(event) => set(event.target.value)}>
            {(field.options ?? []).map((option) => (
              <option key={option} value={option}>
                {t(`automations.choices.${option}`)}
              </option>
            ))}
          </select>
        </label>
      );
    }
    case "source": {
      const entries = field.source ? sources[field.source] : [];
      const chosen = findSourceEntry(entries, raw);
      const layerField = LAYER_SOURCE_FIELD[card.kind] === field.key;
      const data = cardData(card);
      const holds = layerField ? Boolean(chosen) || Boolean(data && (data.text || data.shape)) : typeof raw === "string" && raw !== "";
      const change = (id: string) => {
        if (!layerField) return set(id);
        // An entry carries the saved asset when the overlays screen hands it over, else only its id.
        const entry = entries.find((item) => item.id === id);
        const picked = pickLayerAsset(card.kind, card.config, data, entry ? { ...((entry.value ?? {}) as Partial<LayerAsset>), id: entry.id } : null);
        onConfig(withCardData(picked.config, picked.data));
      };
      // Not a label: the "Adicionar" button inside would take the label's clicks and its name.
      return (
        <div className="automation-field">
          <span>{label}</span>
          {entries.length === 0 ? (
            <small className="automation-muted">{t("automations.inspector.noSaved")}</small>
          ) : (
            <select className="input" aria-label={label} value={chosen?.id ?? ""} onChange={(event) => change(event.target.value)}>
              <option value="">{holds ? t("automations.inspector.none") : t("automations.inspector.choose")}</option>
              {entries.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          )}
          {onAddAsset && (field.key === "asset" || field.key === "overlayAsset") && (
            <button
              type="button"
              className="button"
              onClick={() => onAddAsset(field.key as "asset" | "overlayAsset", field.key === "asset" ? t("automations.inspector.addMediaTitle") : t("automations.inspector.addOverlayTitle"))}
            >
              {t("automations.inspector.add")}
            </button>
          )}
        </div>
      );
    }
    case "networks": {
      const chosen = new Set<string>(chosenNetworks(typeof raw === "string" ? raw : ""));
      return (
        <div className="automation-field">
          <span>{label}</span>
          <div className="automation-chips">
            {NETWORKS.map((network) => (
              <button
                key={network.id}
                type="button"
                className={`automation-chip${chosen.has(network.id) ? " is-on" : ""}`}
                aria-pressed={chosen.has(network.id)}
                onClick={() => set(toggleNetwork(typeof card.config[field.key] === "string" ? (card.config[field.key] as string) : "", network.id))}
              >
                {network.label}
              </button>
            ))}
          </div>
        </div>
      );
    }
  }
}

export function CardInspector({ card, context, sources, hasReference, preview, referenceDuration, onConfig, onDuplicate, onRemove, onCustomize, onPublishConfig, onAddAsset }: CardInspectorProps) {
  const { t } = useTranslation();
  if (!card) {
    return (
      <aside className="automation-inspector" data-testid="automation-inspector">
        <h3>{t("automations.inspector.emptyTitle")}</h3>
        <p className="automation-muted">{t("automations.inspector.emptyHint")}</p>
      </aside>
    );
  }
  const header = (
    <header>
      <h3>{cardTitle(t, card, context)}</h3>
      <p className="automation-muted">{cardHint(t, card, context)}</p>
    </header>
  );
  if (card.kind === "trigger") {
    return (
      <aside className="automation-inspector" data-testid="automation-inspector">
        {header}
        <p>{t("automations.inspector.triggerNote")}</p>
      </aside>
    );
  }
  const spec = actionSpec(card.kind);
  const review = reviewOf(card.kind, card.config);
  const fields = (spec?.fields ?? []).filter((field) => fieldVisible(field, card.config));
  const data = cardData(card);
  const customised = data !== null;
  const sourceField = LAYER_SOURCE_FIELD[card.kind];
  const layered =
    sourceField !== undefined &&
    ((typeof card.config[sourceField] === "string" && card.config[sourceField] !== "") || Boolean(data && (data.text || data.shape)));
  return (
    <aside className="automation-inspector" data-testid="automation-inspector">
      {header}
      {preview}
      {review && (
        <p className="automation-review-note" data-testid="automation-review-note">
          {t(`automations.inspector.review.${review}`)}
        </p>
      )}
      {EDITABLE_KINDS.includes(card.kind) && (
        <div className="automation-block">
          <button type="button" className="button" disabled={!hasReference || !onCustomize} onClick={() => onCustomize?.(card)}>
            {t("automations.cardEditor.open")}
          </button>
          <small className="automation-muted">
            {!hasReference ? t("automations.cardEditor.noReference") : customised ? t("automations.cardEditor.customized") : t("automations.cardEditor.notCustomized")}
          </small>
        </div>
      )}
      {card.kind === "publish" && (
        <div className="automation-block">
          <button type="button" className="button" disabled={!onPublishConfig} onClick={() => onPublishConfig?.(card)}>
            {t("automations.publishConfig.open")}
          </button>
          <small className="automation-muted">{t("automations.publishConfig.openHint")}</small>
        </div>
      )}
      {fields.length > 0 && <h4>{t("automations.inspector.options")}</h4>}
      {card.kind === "caption" && <CaptionSetup />}
      {fields.map((field) => (
        <FieldControl
          key={`${card.id}:${field.key}`}
          card={card}
          field={field}
          sources={sources}
          onConfig={(config) => onConfig(card.id, config)}
          {...(onAddAsset ? { onAddAsset } : {})}
        />
      ))}
      {layered && (
        <WindowControl
          value={windowOf(data)}
          referenceDuration={referenceDuration ?? null}
          onStore={(window) => onConfig(card.id, withCardData(card.config, { ...FALLBACK_LAYER, ...(data ?? {}), from: window.from, to: window.to }))}
        />
      )}
      <div className="automation-inspector-actions">
        <button type="button" className="button" onClick={() => onDuplicate(card.id)}>
          {t("automations.inspector.duplicate")}
        </button>
        <button type="button" className="button button-danger" onClick={() => onRemove(card.id)}>
          {t("automations.inspector.remove")}
        </button>
      </div>
    </aside>
  );
}
