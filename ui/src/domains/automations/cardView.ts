// What the canvas shows on a card: its title and subtitle keys or texts.
import type { TFunction } from "i18next";
import type { AutomationCard, AutomationContext } from "./model";
import { actionSpec, cardData } from "./registry";
import { findSourceEntry, type AutomationSources } from "./sources";

export function cardTitle(t: TFunction, card: AutomationCard, context: AutomationContext): string {
  return card.kind === "trigger" ? t(`automations.trigger.${context}`) : t(`automations.actions.${card.kind}.title`);
}

export function cardHint(t: TFunction, card: AutomationCard, context: AutomationContext): string {
  return card.kind === "trigger" ? t(`automations.trigger.scope.${context}`) : t(`automations.actions.${card.kind}.hint`);
}

export function cardSubtitle(t: TFunction, card: AutomationCard, context: AutomationContext, sources: AutomationSources): string {
  if (card.kind === "trigger") return cardHint(t, card, context);
  if (card.kind !== "publish" && cardData(card)) return t("automations.cardEditor.customized");
  const spec = actionSpec(card.kind);
  const field = spec?.fields.find((entry) => entry.key === spec.summaryField);
  const value = field ? card.config[field.key] : undefined;
  if (field && typeof value === "string" && value.trim() !== "") {
    if (field.type === "choice") return t(`automations.choices.${value}`);
    if (field.type === "source" && field.source) return findSourceEntry(sources[field.source], value)?.label ?? value;
    return value;
  }
  return cardHint(t, card, context);
}
