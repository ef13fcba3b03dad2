// The walk over a profile's tree: child order, the steps of a new run and the
// paths from the trigger to each leaf (one output version per path).
import type { AutomationCard, AutomationLink, AutomationProfile } from "./model";

export interface PlannedStep {
  cardId: string;
  kind: string;
  status: "pending";
  startedAt: null;
  endedAt: null;
  reason: null;
}

export interface CardPath {
  pathId: string;
  cards: AutomationCard[];
}

export const triggerOf = (profile: AutomationProfile): AutomationCard | null =>
  profile.cards.find((card) => card.kind === "trigger") ?? null;

/** Outgoing links: "yes" or unlabelled before "no", then by the target's y; ties keep stored order. */
export function childrenOf(profile: AutomationProfile, cardId: string): AutomationLink[] {
  const yOf = new Map(profile.cards.map((card) => [card.id, card.y]));
  const rank = (link: AutomationLink) => (link.branch === "no" ? 1 : 0);
  return profile.links
    .filter((link) => link.from === cardId)
    .map((link, index) => ({ link, index }))
    .sort((a, b) => rank(a.link) - rank(b.link) || (yOf.get(a.link.to) ?? 0) - (yOf.get(b.link.to) ?? 0) || a.index - b.index)
    .map(({ link }) => link);
}

export function planSteps(profile: AutomationProfile): PlannedStep[] {
  const trigger = triggerOf(profile);
  if (!trigger) return [];
  const byId = new Map(profile.cards.map((card) => [card.id, card]));
  const visited = new Set([trigger.id]);
  const steps: PlannedStep[] = [];
  const walk = (id: string) => {
    for (const link of childrenOf(profile, id)) {
      if (visited.has(link.to)) continue;
      visited.add(link.to);
      const card = byId.get(link.to);
      if (!card) continue;
      steps.push({ cardId: card.id, kind: card.kind, status: "pending", startedAt: null, endedAt: null, reason: null });
      walk(card.id);
    }
  };
  walk(trigger.id);
  return steps;
}

export function cardsByPath(profile: AutomationProfile): CardPath[] {
  const trigger = triggerOf(profile);
  if (!trigger) return [];
  const byId = new Map(profile.cards.map((card) => [card.id, card]));
  const visited = new Set([trigger.id]);
  const paths: CardPath[] = [];
  const walk = (id: string, pathId: string, cards: AutomationCard[]) => {
    const links = childrenOf(profile, id);
    if (links.length === 0) {
      paths.push({ pathId, cards });
      return;
    }
    for (const link of links) {
      if (visited.has(link.to)) continue;
      visited.add(link.to);
      const card = byId.get(link.to);
      if (!card) continue;
      walk(card.id, links.length > 1 ? card.id : pathId, [...cards, card]);
    }
  };
  walk(trigger.id, "", []);
  return paths;
}

export const pathIds = (profile: AutomationProfile): string[] => cardsByPath(profile).map((path) => path.pathId);
