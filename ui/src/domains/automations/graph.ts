// Canvas edits over a profile: which links may be drawn, where new cards go and
// what removing or duplicating a card leaves behind. Every result is a new profile.
import { uid, type AutomationCard, type AutomationLink, type AutomationProfile, type Branch } from "./model";
import { newCard } from "./registry";

export const NEW_CARD_STEP_X = 260;
export const NEW_CARD_STEP_Y = 100;

const parentOf = (profile: AutomationProfile, cardId: string): string | undefined =>
  profile.links.find((link) => link.to === cardId)?.from;

/** True when `target` is `source` or one of its ancestors. */
function isAncestorOrSelf(profile: AutomationProfile, source: string, target: string): boolean {
  const seen = new Set<string>();
  let current: string | undefined = source;
  while (current !== undefined && !seen.has(current)) {
    if (current === target) return true;
    seen.add(current);
    current = parentOf(profile, current);
  }
  return false;
}

/** A link keeps the profile a tree: both ends exist, the target has no parent and is no ancestor. */
export function canLink(profile: AutomationProfile, from: string, to: string): boolean {
  if (from === to) return false;
  const ids = new Set(profile.cards.map((card) => card.id));
  if (!ids.has(from) || !ids.has(to)) return false;
  if (profile.cards.find((card) => card.id === to)?.kind === "trigger") return false;
  if (profile.links.some((link) => link.to === to)) return false;
  return !isAncestorOrSelf(profile, from, to);
}

export const drawnLinkId = (from: string, branch: Branch | undefined, to: string) => `xy-edge__${from}${branch ?? ""}-${to}`;

/** Adds a drawn link when the rules allow it; an identical link is not added twice. */
export function addDrawnLink(profile: AutomationProfile, from: string, to: string, branch?: Branch): AutomationProfile {
  if (!canLink(profile, from, to)) return profile;
  const link: AutomationLink = { id: drawnLinkId(from, branch, to), from, to, ...(branch ? { branch } : {}) };
  if (profile.links.some((other) => other.id === link.id)) return profile;
  return { ...profile, links: [...profile.links, link] };
}

/** The branch a new child of a condition takes: "yes", then "no", then "yes" again. */
export function nextBranch(profile: AutomationProfile, parent: AutomationCard): Branch | undefined {
  if (parent.kind !== "condition") return undefined;
  const out = profile.links.filter((link) => link.from === parent.id);
  if (!out.some((link) => link.branch === "yes")) return "yes";
  if (!out.some((link) => link.branch === "no")) return "no";
  return "yes";
}

export interface Placement {
  parent: AutomationCard | null;
  branch: Branch | undefined;
  x: number;
  y: number;
}

/** Where a card added from the palette goes: under the selected card, else the right-most one. */
export function placeNewCard(profile: AutomationProfile, selectedId: string | null): Placement {
  let parent = profile.cards.find((card) => card.id === selectedId) ?? null;
  if (!parent) {
    for (const card of profile.cards) if (!parent || card.x > parent.x) parent = card;
  }
  if (!parent) return { parent: null, branch: undefined, x: 0, y: 120 };
  const byId = new Map(profile.cards.map((card) => [card.id, card]));
  const children = profile.links
    .filter((link) => link.from === parent.id)
    .map((link) => byId.get(link.to))
    .filter((card): card is AutomationCard => card !== undefined);
  const y = children.length === 0 ? parent.y : Math.max(...children.map((card) => card.y)) + NEW_CARD_STEP_Y;
  return { parent, branch: nextBranch(profile, parent), x: parent.x + NEW_CARD_STEP_X, y };
}

/** Adds a card of `kind` at the placement, linked from its parent. Answers the profile and the card. */
export function addCard(
  profile: AutomationProfile,
  kind: string,
  placement: Pick<Placement, "x" | "y" | "branch"> & { parentId: string | null },
): { profile: AutomationProfile; card: AutomationCard } {
  const card = newCard(kind, placement.x, placement.y);
  const links = placement.parentId
    ? [...profile.links, { id: `link-${card.id}`, from: placement.parentId, to: card.id, ...(placement.branch ? { branch: placement.branch } : {}) }]
    : profile.links;
  return { profile: { ...profile, cards: [...profile.cards, card], links }, card };
}

/** Removes cards (never the trigger) and every link from or to them; their subtrees stay unlinked. */
export function removeCards(profile: AutomationProfile, cardIds: readonly string[], linkIds: readonly string[] = []): AutomationProfile {
  const gone = new Set(cardIds.filter((id) => profile.cards.find((card) => card.id === id)?.kind !== "trigger"));
  const goneLinks = new Set(linkIds);
  if (gone.size === 0 && goneLinks.size === 0) return profile;
  return {
    ...profile,
    cards: profile.cards.filter((card) => !gone.has(card.id)),
    links: profile.links.filter((link) => !goneLinks.has(link.id) && !gone.has(link.from) && !gone.has(link.to)),
  };
}

export const disconnectCard = (profile: AutomationProfile, cardId: string): AutomationProfile => ({
  ...profile,
  links: profile.links.filter((link) => link.from !== cardId && link.to !== cardId),
});

/** A copy of a card, 100 below it, unlinked. */
export function duplicateCard(profile: AutomationProfile, cardId: string): { profile: AutomationProfile; card: AutomationCard | null } {
  const source = profile.cards.find((card) => card.id === cardId);
  if (!source || source.kind === "trigger") return { profile, card: null };
  const card: AutomationCard = { id: uid(source.kind), kind: source.kind, x: source.x, y: source.y + NEW_CARD_STEP_Y, config: structuredClone(source.config) };
  return { profile: { ...profile, cards: [...profile.cards, card] }, card };
}

export function moveCards(profile: AutomationProfile, positions: ReadonlyMap<string, { x: number; y: number }>): AutomationProfile {
  if (positions.size === 0) return profile;
  return {
    ...profile,
    cards: profile.cards.map((card) => {
      const at = positions.get(card.id);
      return at ? { ...card, x: at.x, y: at.y } : card;
    }),
  };
}

/** The number of leaves below a card (a card met again on the same walk counts 1). */
export function leafCount(profile: AutomationProfile, cardId: string): number {
  const seen = new Set<string>();
  const count = (id: string): number => {
    if (seen.has(id)) return 1;
    seen.add(id);
    const out = profile.links.filter((link) => link.from === id);
    return out.length === 0 ? 1 : out.reduce((sum, link) => sum + count(link.to), 0);
  };
  return count(cardId);
}
