// Pure helpers of the profile list: normalising whatever list comes in, copies
// with fresh ids, the export file name, the seeded examples and the local draft.
import { isAutomationContext, uid, type AutomationCard, type AutomationContext, type AutomationLink, type AutomationProfile } from "./model";
import { defaultConfig, isKnownKind, triggerCard } from "./registry";

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** Drops cards of unknown kinds with their links; answers the profile and how many cards went. */
export function dropUnknownCards(profile: AutomationProfile): { profile: AutomationProfile; dropped: number } {
  const unknown = new Set(profile.cards.filter((card) => !isKnownKind(card.kind)).map((card) => card.id));
  if (unknown.size === 0) return { profile, dropped: 0 };
  return {
    profile: {
      ...profile,
      cards: profile.cards.filter((card) => !unknown.has(card.id)),
      links: profile.links.filter((link) => !unknown.has(link.from) && !unknown.has(link.to)),
    },
    dropped: unknown.size,
  };
}

/**
 * Keeps the first link into each card, and none into a trigger, so every card has
 * at most one parent and no cycle can run through the root.
 */
export function singleParentOnly(profile: AutomationProfile): AutomationProfile {
  const triggers = new Set(profile.cards.filter((card) => card.kind === "trigger").map((card) => card.id));
  const seen = new Set<string>();
  const links = profile.links.filter((link) => {
    if (triggers.has(link.to) || seen.has(link.to)) return false;
    seen.add(link.to);
    return true;
  });
  return links.length === profile.links.length ? profile : { ...profile, links };
}

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** Reads one profile of unknown shape; null when it lacks an id or a name. */
export function readProfile(value: unknown): AutomationProfile | null {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.name !== "string") return null;
  const cards: AutomationCard[] = (Array.isArray(value.cards) ? value.cards : []).flatMap((raw) =>
    isObject(raw) && typeof raw.id === "string" && typeof raw.kind === "string"
      ? [{ id: raw.id, kind: raw.kind, x: num(raw.x), y: num(raw.y), config: isObject(raw.config) ? raw.config : {} }]
      : [],
  );
  const links: AutomationLink[] = (Array.isArray(value.links) ? value.links : []).flatMap((raw) =>
    isObject(raw) && typeof raw.id === "string" && typeof raw.from === "string" && typeof raw.to === "string"
      ? [{ id: raw.id, from: raw.from, to: raw.to, ...(raw.branch === "yes" || raw.branch === "no" ? { branch: raw.branch } : {}) }]
      : [],
  );
  const context: AutomationContext = value.context === "monitor" ? "recording" : isAutomationContext(value.context) ? value.context : "extraction";
  return { id: value.id, name: value.name, context, cards, links };
}

/** Normalises a list taken in from anywhere; answers it and the number of cards dropped. */
export function normaliseList(value: unknown): { profiles: AutomationProfile[]; dropped: number } {
  let dropped = 0;
  const profiles = (Array.isArray(value) ? value : []).flatMap((raw) => {
    const read = readProfile(raw);
    if (!read) return [];
    const known = dropUnknownCards(read);
    dropped += known.dropped;
    return [singleParentOnly(known.profile)];
  });
  return { profiles, dropped };
}

/** A copy under a new name with fresh profile, card and link ids; branches stay. */
export function copyWithFreshIds(profile: AutomationProfile, name: string): AutomationProfile {
  const ids = new Map<string, string>();
  const cards = profile.cards.map((card) => {
    const id = uid(card.kind);
    ids.set(card.id, id);
    return { ...card, id, config: structuredClone(card.config) };
  });
  const links = profile.links.map((link) => ({
    id: uid("link"),
    from: ids.get(link.from) ?? link.from,
    to: ids.get(link.to) ?? link.to,
    ...(link.branch ? { branch: link.branch } : {}),
  }));
  return { id: uid("profile"), name, context: profile.context, cards, links };
}

/** "Ação rápida!" → "acao-rapida.json"; nothing left → "automacao.json". */
export function exportFileName(name: string): string {
  const base = name
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .toLowerCase();
  return `${base || "automacao"}.json`;
}

/** The profile's JSON as written to a file: keys in a fixed order, two-space indent. */
export function profileFileText(profile: AutomationProfile): string {
  const { id, name, context, cards, links } = profile;
  return JSON.stringify({ id, name, context, cards, links }, null, 2);
}

function chain(name: string, context: AutomationContext, kinds: readonly string[]): AutomationProfile {
  const trigger = triggerCard();
  const cards = [trigger, ...kinds.map((kind, index) => ({ id: uid(kind), kind, x: 260 * (index + 1), y: 120, config: defaultConfig(kind) }))];
  const links = cards.slice(1).map((card, index) => ({ id: uid("link"), from: cards[index]!.id, to: card.id }));
  return { id: uid("profile"), name, context, cards, links };
}

/** The three examples of the first start. */
export const seededProfiles = (): AutomationProfile[] => [
  chain("Corte pronto pro TikTok", "extraction", ["editPreset", "caption", "addOutro", "moveToFolder"]),
  chain("Publicar direto", "extraction", ["editPreset", "publish"]),
  chain("Arquivar a live", "recording", ["rename", "moveToFolder"]),
];
