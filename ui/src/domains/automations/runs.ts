// The one shared list of automation runs: read once, replaced by every
// "automation-runs://changed", and written back run by run with `persistRun`.
import { useMemo } from "react";
import { invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";
import type { LibraryItem } from "../library/model";
import { takeOverrides } from "./handOver";
import type { AutomationProfile } from "./model";
import { planSteps } from "./plan";
import { isFinishedRun, isObject, type AutomationRun, type RunHalf } from "./runModel";

// Runs whose write is on its way to the core: an announcement sent before the write landed
// carries an older copy of them.
const inFlight = new Map<string, number>();

/**
 * The announced list, except that a run being written keeps the copy this window wrote, and a
 * run this window holds finished stays finished (as the core keeps it): a late announcement
 * must neither stop a running walk nor hand a finished run to the pump again.
 */
export function mergeAnnounced(value: unknown, current: AutomationRun[] | null): AutomationRun[] | null {
  if (!Array.isArray(value)) return current;
  const local = new Map((current ?? []).map((run) => [run.id, run]));
  return (value as AutomationRun[]).map((run) => {
    const mine = local.get(run?.id);
    if (!mine) return run;
    if (inFlight.has(run.id) || (isFinishedRun(mine.status) && !isFinishedRun(run.status))) return mine;
    return run;
  });
}

/** Null until the first answer; a refused read gives an empty list. */
export const runsStore = coreStore<AutomationRun[] | null, unknown>({
  read: () =>
    invoke<unknown>("get_automation_runs").then(
      (answer) => (Array.isArray(answer) ? (answer as AutomationRun[]) : []),
      (error: unknown) => {
        console.error("get_automation_runs failed", error);
        return [];
      },
    ),
  event: "automation-runs://changed",
  fromEvent: mergeAnnounced,
  initial: null,
  outside: [],
});

export const currentRuns = (): readonly AutomationRun[] => runsStore.get() ?? [];

/** Shows the run everywhere at once, then stores it; a refused write is only logged. */
export async function persistRun(run: AutomationRun): Promise<void> {
  runsStore.update((current) => {
    const list = current ?? [];
    return list.some((entry) => entry.id === run.id) ? list.map((entry) => (entry.id === run.id ? run : entry)) : [run, ...list];
  });
  inFlight.set(run.id, (inFlight.get(run.id) ?? 0) + 1);
  try {
    await invoke("upsert_automation_run", { run });
  } catch (error) {
    console.error("upsert_automation_run failed", error);
  } finally {
    const left = (inFlight.get(run.id) ?? 1) - 1;
    if (left > 0) inFlight.set(run.id, left);
    else inFlight.delete(run.id);
  }
}

export const cancelRun = (id: string): Promise<void> =>
  invoke("cancel_automation_run", { id }).then(
    () => undefined,
    (error: unknown) => console.error("cancel_automation_run failed", error),
  );

export const clearFinishedRuns = (): Promise<void> =>
  invoke("clear_automation_runs").then(
    () => undefined,
    (error: unknown) => console.error("clear_automation_runs failed", error),
  );

export interface RunsApi {
  runs: AutomationRun[];
  loaded: boolean;
  cancel: (id: string) => Promise<void>;
  clearFinished: () => Promise<void>;
  persistRun: (run: AutomationRun) => Promise<void>;
}

export function useAutomationRuns(): RunsApi {
  const runs = useStore(runsStore);
  return useMemo(() => ({ runs: runs ?? [], loaded: runs !== null, cancel: cancelRun, clearFinished: clearFinishedRuns, persistRun }), [runs]);
}

function newRunId(now: number): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const random = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `run-${random}-${now}`;
}


export interface MakeRunOptions {
  batchId?: string | null;
  half?: RunHalf | null;
  overrides?: Record<string, unknown> | null;
  now?: number;
}

/** A new pending run of a profile on an item, every step pending. */
export function makeRun(profile: AutomationProfile, item: Pick<LibraryItem, "id" | "title" | "automation">, trigger: string, options: MakeRunOptions = {}): AutomationRun {
  const now = options.now ?? Date.now();
  const own = item.automation?.overrides;
  return {
    id: newRunId(now),
    profileId: profile.id,
    profileName: profile.name,
    context: profile.context,
    itemId: item.id,
    itemTitle: item.title,
    trigger,
    status: "pending",
    steps: planSteps(profile),
    createdAt: now,
    endedAt: null,
    reason: null,
    overrides: { ...(isObject(own) ? own : {}), ...(takeOverrides(item.id) ?? {}), ...(options.overrides ?? {}) },
    batchId: options.batchId ?? null,
    half: options.half ?? null,
  };
}
