import { describe, expect, it } from "vitest";
import { makeRun, mergeAnnounced, persistRun, runsStore } from "./runs";
import { registerOverrides } from "./handOver";
import type { AutomationRun } from "./runModel";
import { reviewProfile } from "../../testing/reviewProfiles";

const profile = reviewProfile("Perfil", "download", [["r", "rename", { pattern: "x" }, [0, 0]]]);

const run = (id: string, status: AutomationRun["status"]): AutomationRun => ({ ...makeRun(profile, { id: "i", title: "T" }, "end"), id, status });

describe("runs", () => {
  it("a new run: pending steps, the item's overrides, then the kept answers, then the caller's", () => {
    registerOverrides("i", { a: 2, b: 2 });
    const made = makeRun(profile, { id: "i", title: "T", automation: { extract: null, end: "p", overrides: { a: 1, z: 1 }, batch: null } }, "end", {
      overrides: { b: 3 },
      batchId: "lote",
      half: "cut",
      now: 42,
    });
    expect(made).toMatchObject({
      profileId: "p",
      profileName: "Perfil",
      context: "download",
      itemId: "i",
      itemTitle: "T",
      trigger: "end",
      status: "pending",
      createdAt: 42,
      endedAt: null,
      reason: null,
      batchId: "lote",
      half: "cut",
      overrides: { a: 2, b: 3, z: 1 },
      steps: [{ cardId: "r", kind: "rename", status: "pending", startedAt: null, endedAt: null, reason: null }],
    });
    expect(made.id).toMatch(/^[0-9a-f-]{36}$/);
    // The kept answers are taken once.
    expect(makeRun(profile, { id: "i", title: "T" }, "end").overrides).toEqual({});
  });

  it("a late announcement never makes a finished run unfinished again", () => {
    const local = [run("a", "success"), run("b", "running")];
    const merged = mergeAnnounced([run("a", "pending"), run("b", "cancelled"), run("c", "pending")], local)!;
    expect(merged.map((entry) => [entry.id, entry.status])).toEqual([
      ["a", "success"],
      ["b", "cancelled"],
      ["c", "pending"],
    ]);
    expect(mergeAnnounced({ not: "a list" }, local)).toBe(local);
  });

  it("a run being written keeps its copy against an older announcement, but a cancel comes through", async () => {
    let release!: () => void;
    window.core = {
      invoke: () => new Promise<unknown>((resolve) => (release = () => resolve(null))),
      listen: () => () => {},
      emit: () => undefined,
    } as never;
    runsStore.set([run("w", "pending")]);
    const writing = persistRun(run("w", "running"));
    expect(mergeAnnounced([run("w", "pending")], runsStore.get())![0]!.status).toBe("running");
    expect(mergeAnnounced([run("w", "cancelled")], runsStore.get())![0]!.status).toBe("cancelled");
    release();
    await writing;
    expect(mergeAnnounced([run("w", "pending")], runsStore.get())![0]!.status).toBe("pending");
    delete window.core;
  });
});
