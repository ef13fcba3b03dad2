// The one shared list of automation profiles. It mirrors the core's store: loaded
// once, replaced by every "automations://changed", each change sent back (bursts of
// edits after 400 ms). Outside the shell it lives in the local draft.
import { useEffect, useMemo, useState } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";
import { readJson, removeKey, STORAGE_KEYS, writeJson } from "../../core/storage";
import { useStore, valueStore } from "../../core/store";
import { triggerCard } from "./registry";
import { copyWithFreshIds, normaliseList, seededProfiles } from "./profiles";
import { uid, type AutomationContext, type AutomationProfile } from "./model";

export const SAVE_DELAY_MS = 400;

const list = valueStore<AutomationProfile[]>([]);
let phase: "idle" | "loading" | "loaded" = "idle";
let loading: Promise<void> | null = null;
let following = false;
const timers = new Map<string, ReturnType<typeof setTimeout>>();

const readDraft = (): AutomationProfile[] => normaliseList(readJson(STORAGE_KEYS.automationsDraft)).profiles;
const writeDraft = () => void writeJson(STORAGE_KEYS.automationsDraft, list.get());
const takeIn = (value: unknown) => normaliseList(value).profiles;

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * An incoming profile that reuses the local objects it equals, the profile whole or card by
 * card: the core's echo of a save then redraws nothing.
 */
export function sharedWith(local: AutomationProfile | undefined, incoming: AutomationProfile): AutomationProfile {
  if (!local) return incoming;
  if (sameJson(local, incoming)) return local;
  const cards = new Map(local.cards.map((card) => [card.id, card]));
  return {
    ...incoming,
    cards: incoming.cards.map((card) => {
      const mine = cards.get(card.id);
      return mine && sameJson(mine, card) ? mine : card;
    }),
  };
}

/** Step 2 onwards of the load: the core's list, else the draft moved in, else the examples once. */
async function loadFromCore(): Promise<void> {
  try {
    const stored = takeIn(await invoke<unknown>("get_automations"));
    if (stored.length > 0) {
      list.set(stored);
      removeKey(STORAGE_KEYS.automationsDraft);
      return;
    }
    const draft = readDraft();
    if (draft.length > 0) {
      const answer = await invoke<unknown>("replace_automations", { profiles: draft });
      removeKey(STORAGE_KEYS.automationsDraft);
      await invoke("set_automations_seeded", { value: true });
      list.set(takeIn(answer));
      return;
    }
    if ((await invoke<boolean>("get_automations_seeded")) === false) {
      const answer = await invoke<unknown>("replace_automations", { profiles: seededProfiles() });
      await invoke("set_automations_seeded", { value: true });
      list.set(takeIn(answer));
      return;
    }
    list.set([]);
  } catch (error) {
    console.error("get_automations failed", error);
    list.set([]);
  }
}

/** Starts the load once; every caller during it waits for the same load. */
export function ensureAutomationsLoaded(): Promise<void> {
  if (phase === "loaded") return Promise.resolve();
  if (loading) return loading;
  phase = "loading";
  if (!insideShell()) {
    list.set(readDraft());
    phase = "loaded";
    return Promise.resolve();
  }
  if (!following) {
    following = true;
    listen<unknown>("automations://changed", (payload) => {
      if (!Array.isArray(payload)) return;
      // A profile with a save still waiting keeps its newer local state.
      const before = list.get();
      const local = new Map(before.map((profile) => [profile.id, profile]));
      const next = takeIn(payload).map((profile) => (timers.has(profile.id) ? (local.get(profile.id) ?? profile) : sharedWith(local.get(profile.id), profile)));
      if (next.length !== before.length || next.some((profile, i) => profile !== before[i])) list.set(next);
    });
  }
  loading = loadFromCore().finally(() => {
    phase = "loaded";
    loading = null;
  });
  return loading;
}

function reloadAfterFailure() {
  void loadFromCore();
}

function saveNow(profile: AutomationProfile) {
  if (!insideShell()) return writeDraft();
  invoke("save_automation", { profile }).catch((error: unknown) => {
    console.error("save_automation failed", error);
    reloadAfterFailure();
  });
}

function sendPending(id: string) {
  timers.delete(id);
  const profile = list.get().find((entry) => entry.id === id);
  if (profile) saveNow(profile);
}

function saveLater(id: string) {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.set(
    id,
    setTimeout(() => sendPending(id), SAVE_DELAY_MS),
  );
}

/** Sends every delayed save now (dialogs call this when they close). */
export function flushAutomationWrites(): void {
  for (const [id, timer] of [...timers]) {
    clearTimeout(timer);
    sendPending(id);
  }
}

function append(profile: AutomationProfile): AutomationProfile {
  list.update((current) => [...current, profile]);
  saveNow(profile);
  return profile;
}

export const automationActions = {
  create(context: AutomationContext, name: string): AutomationProfile {
    return append({ id: uid("profile"), name, context, cards: [triggerCard()], links: [] });
  },
  update(id: string, fields: Partial<Omit<AutomationProfile, "id">>): void {
    automationActions.mutate(id, (profile) => ({ ...profile, ...fields }));
  },
  mutate(id: string, change: (profile: AutomationProfile) => AutomationProfile): void {
    let changed = false;
    list.update((current) =>
      current.map((profile) => {
        if (profile.id !== id) return profile;
        const next = change(profile);
        changed = next !== profile;
        return next;
      }),
    );
    if (changed) saveLater(id);
  },
  duplicate(id: string, name: string): AutomationProfile | undefined {
    const source = list.get().find((profile) => profile.id === id);
    return source ? append(copyWithFreshIds(source, name)) : undefined;
  },
  remove(id: string): void {
    const timer = timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(id);
    list.update((current) => current.filter((profile) => profile.id !== id));
    if (!insideShell()) return writeDraft();
    invoke("delete_automation", { id }).catch((error: unknown) => {
      console.error("delete_automation failed", error);
      reloadAfterFailure();
    });
  },
  importProfile(profile: AutomationProfile, name?: string): AutomationProfile {
    return append(copyWithFreshIds(profile, name ?? profile.name));
  },
};

export type AutomationsApi = typeof automationActions & { profiles: AutomationProfile[] };

const subscribeAndLoad = (notify: () => void) => {
  void ensureAutomationsLoaded();
  return list.subscribe(notify);
};
const automationsStore = { get: list.get, subscribe: subscribeAndLoad };

export function useAutomations(): AutomationsApi {
  const profiles = useStore(automationsStore);
  return useMemo(() => ({ ...automationActions, profiles }), [profiles]);
}

export function useAutomationProfile(id: string | null | undefined): AutomationProfile | null {
  const profiles = useStore(automationsStore);
  return id ? (profiles.find((profile) => profile.id === id) ?? null) : null;
}

/** The list now, for code outside components (the run engine). */
export const currentAutomations = (): AutomationProfile[] => list.get();

/** Forgets the list and its timers (tests only). */
export function resetAutomationsForTests(): void {
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  list.set([]);
  phase = "idle";
  loading = null;
  following = false;
}

/**
 * The profiles for background work: read from the core (and seeded on a first start) only once
 * `needed` is true, so a start with nothing to run reads and writes no profile store.
 */
export function useAutomationsWhen(needed: boolean): { profiles: AutomationProfile[]; loaded: boolean } {
  const profiles = useStore(list);
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    if (!needed || loaded) return;
    let active = true;
    void ensureAutomationsLoaded().then(() => active && setLoaded(true));
    return () => {
      active = false;
    };
  }, [needed, loaded]);
  return { profiles, loaded };
}
