import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CoreBridge } from "../../core/bridge";
import { automationActions, currentAutomations, ensureAutomationsLoaded, flushAutomationWrites, resetAutomationsForTests } from "./store";
import type { AutomationProfile } from "./model";

const DRAFT = "quorvanto.automations.draft.v1";

interface FakeCore {
  calls: { name: string; args?: object }[];
  stored: AutomationProfile[];
  seeded: boolean;
  failSave: boolean;
  emit(name: string, payload: unknown): void;
}

function installCore(initial: Partial<Pick<FakeCore, "stored" | "seeded">> = {}): FakeCore {
  const listeners = new Map<string, ((payload: unknown) => void)[]>();
  const fake: FakeCore = {
    calls: [],
    stored: initial.stored ?? [],
    seeded: initial.seeded ?? false,
    failSave: false,
    emit: (name, payload) => listeners.get(name)?.forEach((handler) => handler(payload)),
  };
  const core: CoreBridge = {
    invoke: async (name, args) => {
      fake.calls.push({ name, ...(args ? { args } : {}) });
      const a = (args ?? {}) as Record<string, unknown>;
      switch (name) {
        case "get_automations":
          return structuredClone(fake.stored);
        case "replace_automations":
          fake.stored = structuredClone(a.profiles as AutomationProfile[]);
          return structuredClone(fake.stored);
        case "get_automations_seeded":
          return fake.seeded;
        case "set_automations_seeded":
          fake.seeded = a.value as boolean;
          return null;
        case "save_automation":
          if (fake.failSave) throw "Nome da automação vazio";
          return null;
        case "delete_automation":
          return null;
        default:
          throw `unknown ${name}`;
      }
    },
    listen: (name, handler) => {
      listeners.set(name, [...(listeners.get(name) ?? []), handler]);
      return () => {};
    },
    emit: () => undefined,
  };
  window.core = core;
  return fake;
}

const names = (fake: FakeCore) => fake.calls.map((call) => call.name);

beforeEach(() => {
  resetAutomationsForTests();
  window.localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.core;
});

describe("load order", () => {
  it("seeds the three examples once and stores the flag", async () => {
    const fake = installCore();
    await Promise.all([ensureAutomationsLoaded(), ensureAutomationsLoaded()]);
    expect(currentAutomations().map((p) => p.name)).toEqual(["Corte pronto pro TikTok", "Publicar direto", "Arquivar a live"]);
    expect(fake.seeded).toBe(true);
    expect(names(fake).filter((name) => name === "get_automations")).toHaveLength(1);

    resetAutomationsForTests();
    fake.stored = [];
    fake.calls = [];
    await ensureAutomationsLoaded();
    expect(currentAutomations()).toEqual([]);
    expect(names(fake)).not.toContain("replace_automations");
  });

  it("moves a local draft into the core, monitor as recording, without examples", async () => {
    window.localStorage.setItem(
      DRAFT,
      JSON.stringify([
        { id: "a", name: "A", context: "monitor", cards: [{ id: "t", kind: "trigger", x: 0, y: 120, config: {} }], links: [] },
        { id: "b", name: "B", context: "upload", cards: [{ id: "t2", kind: "trigger", x: 0, y: 120, config: {} }], links: [] },
      ]),
    );
    const fake = installCore();
    await ensureAutomationsLoaded();
    expect(fake.stored.map((p) => [p.name, p.context])).toEqual([
      ["A", "recording"],
      ["B", "upload"],
    ]);
    expect(currentAutomations()).toHaveLength(2);
    expect(window.localStorage.getItem(DRAFT)).toBeNull();
    expect(fake.seeded).toBe(true);
  });

  it("keeps a draft outside the shell", async () => {
    window.localStorage.setItem(DRAFT, "not json");
    await ensureAutomationsLoaded();
    expect(currentAutomations()).toEqual([]);
    const made = automationActions.create("upload", "Automação 1");
    expect(JSON.parse(window.localStorage.getItem(DRAFT)!)[0].id).toBe(made.id);
  });
});

describe("saving", () => {
  it("sends one save for a burst of edits, and at once on flush", async () => {
    const fake = installCore({ seeded: true });
    await ensureAutomationsLoaded();
    vi.useFakeTimers();
    const profile = automationActions.create("extraction", "Automação 1");
    fake.calls = [];
    automationActions.update(profile.id, { name: "A" });
    vi.advanceTimersByTime(300);
    automationActions.update(profile.id, { name: "Ab" });
    vi.advanceTimersByTime(300);
    automationActions.update(profile.id, { name: "Abc" });
    vi.advanceTimersByTime(399);
    expect(names(fake)).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(fake.calls).toEqual([{ name: "save_automation", args: { profile: expect.objectContaining({ name: "Abc" }) } }]);

    fake.calls = [];
    automationActions.update(profile.id, { name: "Fim" });
    flushAutomationWrites();
    expect(fake.calls).toEqual([{ name: "save_automation", args: { profile: expect.objectContaining({ name: "Fim" }) } }]);
    vi.advanceTimersByTime(1000);
    expect(fake.calls).toHaveLength(1);
  });

  it("keeps a pending local edit over an older event, then reloads after a failed save", async () => {
    const fake = installCore({ seeded: true });
    await ensureAutomationsLoaded();
    const profile = automationActions.create("extraction", "Original");
    fake.stored = [structuredClone(profile)];
    automationActions.update(profile.id, { name: "Novo" });
    fake.emit("automations://changed", [profile]);
    expect(currentAutomations()[0]!.name).toBe("Novo");

    fake.failSave = true;
    flushAutomationWrites();
    await vi.waitFor(() => expect(currentAutomations()[0]!.name).toBe("Original"));
    expect(console.error).toHaveBeenCalledWith("save_automation failed", "Nome da automação vazio");
  });

  it("keeps the local objects the core's echo equals, card by card", async () => {
    const fake = installCore({ seeded: true });
    await ensureAutomationsLoaded();
    automationActions.create("extraction", "A");
    const b = automationActions.create("extraction", "B");
    const listed = currentAutomations();
    fake.emit("automations://changed", structuredClone(listed));
    expect(currentAutomations()).toBe(listed);

    const echo = structuredClone(listed);
    echo[1]!.cards.push({ id: "wait-1", kind: "wait", x: 260, y: 0, config: {} });
    fake.emit("automations://changed", echo);
    const [first, second] = currentAutomations();
    expect(first).toBe(listed[0]);
    expect(second).not.toBe(b);
    expect(second!.cards[0]).toBe(b.cards[0]);
    expect(second!.cards).toHaveLength(2);
  });

  it("duplicates and imports with fresh ids, saving at once", async () => {
    const fake = installCore({ seeded: false });
    await ensureAutomationsLoaded();
    const [first] = currentAutomations();
    fake.calls = [];
    const copy = automationActions.duplicate(first!.id, `${first!.name} (cópia)`)!;
    expect(copy.id).not.toBe(first!.id);
    expect(copy.name).toBe("Corte pronto pro TikTok (cópia)");
    const imported = automationActions.importProfile({ ...first!, context: "recording" });
    expect(imported.name).toBe(first!.name);
    expect(names(fake)).toEqual(["save_automation", "save_automation"]);
    automationActions.remove(copy.id);
    expect(fake.calls.at(-1)).toEqual({ name: "delete_automation", args: { id: copy.id } });
    expect(automationActions.duplicate("missing", "x")).toBeUndefined();
  });
});
