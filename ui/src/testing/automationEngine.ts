// An in-memory library, folder list, run store and set of core commands for driving whole
// runs of the engine under fake timers. Media jobs finish after a few seconds of fake time.
import type { Folder } from "../domains/folders/model";
import type { LibraryItem } from "../domains/library/model";
import type { AutomationCard, AutomationLink, AutomationProfile } from "../domains/automations/model";
import { needsReview, type AutomationRun, type EngineContext, type SavedEntry } from "../domains/automations/runModel";

export interface Call {
  name: string;
  args: unknown;
}

export interface JobPlan {
  /** Seconds of fake time until the produced item reaches its end state. */
  seconds?: number;
  end?: "complete" | "error" | "cancelled" | "vanish" | "never";
}

export interface Harness {
  ctx: EngineContext;
  items: LibraryItem[];
  folders: Folder[];
  runs: AutomationRun[];
  profiles: AutomationProfile[];
  calls: Call[];
  activity: unknown[];
  /** The outcome of the next media jobs, in order; absent ones complete after 3 s. */
  jobs: JobPlan[];
  accounts: { id: string; name: string; accounts: { id: string; platform: string; handle: string }[] }[];
  failPosts: number;
  saved: { assets: SavedEntry[]; scenes: SavedEntry[] };
  called: (name: string) => Call[];
  run: (id?: string) => AutomationRun;
}

let counter = 0;

export function clip(fields: Partial<LibraryItem> & { id: string }): LibraryItem {
  return {
    title: fields.id,
    type: "download",
    status: "complete",
    date: "2026-03-05T18:05:00",
    fileName: `${fields.id}.mp4`,
    durationSeconds: 30,
    width: 1920,
    height: 1080,
    ...fields,
  };
}

/** A card at height y; cards that can ask for a review do not, unless the config says so. */
export function card(id: string, kind: string, y: number, config: Record<string, unknown> = {}): AutomationCard {
  return { id, kind, x: 0, y, config: { confirmBefore: false, ...config } };
}

/** A profile from a trigger and "from>to" or "from>to:no" link texts. */
export function profile(id: string, cards: AutomationCard[], links: string[], name = id): AutomationProfile {
  const all = [card("trigger", "trigger", 0), ...cards];
  const parsed: AutomationLink[] = links.map((text, index) => {
    const [pair, branch] = text.split(":");
    const [from, to] = pair!.split(">");
    return { id: `l${index}`, from: from!, to: to!, ...(branch ? { branch: branch as "yes" | "no" } : {}) };
  });
  return { id, name, context: "download", cards: all, links: parsed };
}

export function harness(): Harness {
  const h = {
    items: [] as LibraryItem[],
    folders: [] as Folder[],
    runs: [] as AutomationRun[],
    profiles: [] as AutomationProfile[],
    calls: [] as Call[],
    activity: [] as unknown[],
    jobs: [] as JobPlan[],
    accounts: [] as Harness["accounts"],
    failPosts: 0,
    saved: { assets: [] as SavedEntry[], scenes: [] as SavedEntry[] },
  } as Harness;
  const record = (name: string, args: unknown) => h.calls.push({ name, args: structuredClone(args) });
  const produce = (title: string, type: LibraryItem["type"], source: LibraryItem | undefined) => {
    counter += 1;
    const id = `${type}-${counter}`;
    const plan = h.jobs.shift() ?? {};
    const end = plan.end ?? "complete";
    if (end === "vanish" || end === "never") {
      if (end === "vanish") {
        h.items.unshift(clip({ id, title, type, status: "processing" }));
        setTimeout(() => (h.items = h.items.filter((entry) => entry.id !== id)), (plan.seconds ?? 3) * 1000);
      }
      return id;
    }
    setTimeout(() => h.items.unshift(clip({ id, title, type, status: "processing", width: source?.width ?? null, height: source?.height ?? null })), 500);
    setTimeout(
      () => {
        const item = h.items.find((entry) => entry.id === id);
        if (item) item.status = end;
      },
      (plan.seconds ?? 3) * 1000,
    );
    return id;
  };
  const itemBy = (id: string) => h.items.find((entry) => entry.id === id);
  h.ctx = {
    profiles: () => h.profiles,
    library: {
      items: () => h.items,
      folders: () => h.folders,
      renameItem: async (id, newTitle) => {
        record("rename_item", { id, newTitle });
        const item = itemBy(id);
        if (item) item.title = newTitle;
      },
      deleteItem: async (id) => {
        record("delete_item", { id });
        h.items = h.items.filter((entry) => entry.id !== id);
      },
      moveItemToFolder: async (itemId, folderId) => {
        record("move_item_to_folder", { itemId, folderId });
        const item = itemBy(itemId);
        if (!item) throw new Error("Item não encontrado");
        if (item.folderId === folderId) return { moved: false, reason: "O item já está nessa pasta." };
        item.folderId = folderId;
        return { moved: true };
      },
      copyItemToFolder: async (itemId, folderId) => record("copy_item_to_folder", { itemId, folderId }),
      itemFileInfo: async (id) => ({ exists: !!itemBy(id), sizeBytes: (itemBy(id) as { sizeBytes?: number } | undefined)?.sizeBytes ?? 0 }),
      setItemAutomation: async (id, extract, end, overrides, batch) => {
        record("set_item_automation", { id, extract, end, overrides, batch });
        const item = itemBy(id);
        if (item) item.automation = extract === null && end === null ? null : { extract, end, overrides, batch };
      },
    },
    stores: {
      scenes: async () => h.saved.scenes,
      grades: async () => [],
      transitions: async () => [],
      assets: async () => h.saved.assets,
      overlays: async () => [],
      captionPresets: async () => [],
      chatPresets: async () => ({}),
      captionModel: async () => ({}),
    },
    render: {
      startEditor: async (args) => {
        record("start_editor", args);
        return produce(String((args as { title: string }).title), "edit", itemBy(String((args as { sourceRel: string }).sourceRel).replace(/\.mp4$/, "")));
      },
      startMerge: async (title, segments, mergeTarget) => {
        record("start_merge", { title, segments, mergeTarget });
        return produce(title, "edit", undefined);
      },
      rasterizeLayer: async (kind, layer, width) => {
        record("rasterize", { kind, layer, width });
        return "UE5H";
      },
      stageFile: async () => "/tmp/staged/layer.png",
      handOverChat: async (editId, sourceItemId) => void record("hand_over_chat", { editId, sourceItemId }),
    },
    publish: {
      resolveChannels: async () => ({ profiles: h.accounts }),
      uploadMedia: async (fileName, contentType) => {
        record("zernio_upload_media", { fileName, contentType });
        return { publicUrl: `https://media.example/${fileName}` };
      },
      createPost: async (payload) => {
        record("zernio_create_post", payload);
        if (h.failPosts > 0) {
          h.failPosts -= 1;
          throw Object.assign(new Error("unknown"), { reason: "unknown", detail: "falhou" });
        }
        return { id: "post" };
      },
      seedChannels: (itemId, channels) => record("seed", { itemId, channels }),
    },
    runs: {
      list: () => h.runs,
      persist: async (run) => {
        record("upsert_automation_run", run);
        const index = h.runs.findIndex((entry) => entry.id === run.id);
        // The store keeps a finished run finished, as the core does.
        if (index >= 0) {
          const stored = h.runs[index]!;
          if (["success", "error", "cancelled"].includes(stored.status) && !["success", "error", "cancelled"].includes(run.status)) return;
          h.runs[index] = structuredClone(run);
        } else h.runs.unshift(structuredClone(run));
      },
      recordActivity: async (entry) => {
        record("record_automation_activity", entry);
        h.activity.push(entry);
      },
    },
    now: () => Date.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    needsReview,
  };
  h.called = (name) => h.calls.filter((call) => call.name === name);
  h.run = (id) => (id ? h.runs.find((entry) => entry.id === id)! : h.runs[0]!);
  return h;
}

/** Cancels a run as the core does. */
export function cancelInStore(h: Harness, id: string): void {
  const run = h.runs.find((entry) => entry.id === id)!;
  run.status = "cancelled";
  run.reason = "Cancelada";
  for (const step of run.steps) if (step.status === "pending" || step.status === "running") step.status = "skipped";
}

export const stepsOf = (run: AutomationRun) => Object.fromEntries(run.steps.map((step) => [step.cardId, [step.status, step.reason]]));
