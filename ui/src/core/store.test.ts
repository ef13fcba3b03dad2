import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, flush } from "../testing/async";
import { installStandInCore, removeCore } from "../testing/standInCore";
import { coreStore, domainStore } from "./store";
import { invoke } from "./bridge";

type Status = { connected: boolean };

afterEach(removeCore);

describe("domainStore", () => {
  it("listens before reading and drops a getter answer older than an event", async () => {
    const answer = deferred<Status>();
    const standIn = installStandInCore({ handlers: { get_backend_status: () => answer.promise } });
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });
    const notify = vi.fn();

    store.subscribe(notify);
    expect(standIn.log.map((entry) => `${entry.kind} ${entry.name}`)).toEqual([
      "listen backend://status",
      "invoke get_backend_status",
    ]);

    standIn.fire("backend://status", { connected: true });
    answer.resolve({ connected: false });
    await flush();

    expect(store.get()).toEqual({ connected: true });
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it("takes the getter answer when no event came, and later events replace it", async () => {
    const standIn = installStandInCore();
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });

    store.subscribe(() => {});
    store.subscribe(() => {});
    await flush();
    expect(store.get()).toEqual({ connected: true });
    // One page-wide subscription however many components use the store.
    expect(standIn.listenerCount("backend://status")).toBe(1);

    standIn.fire("backend://status", { connected: false });
    expect(store.get()).toEqual({ connected: false });
  });

  it("keeps the initial value after a refused read and is repaired by the next event", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const standIn = installStandInCore({ refuse: { get_backend_status: "sem estado" } });
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });

    store.subscribe(() => {});
    await flush();
    expect(store.get()).toEqual({ connected: false });
    expect(error).toHaveBeenCalledWith("get_backend_status failed", "sem estado");

    standIn.fire("backend://status", { connected: true });
    expect(store.get()).toEqual({ connected: true });
  });

  it("outside the shell holds its fixed value without touching the bridge", () => {
    const initial = { connected: false };
    const outside = { connected: true };
    const store = domainStore<Status>("get_backend_status", "backend://status", initial, outside);
    expect(() => store.subscribe(() => {})).not.toThrow();
    expect(store.get()).toBe(outside);
  });
});

describe("coreStore", () => {
  it("turns event payloads into the value with fromEvent", async () => {
    const standIn = installStandInCore();
    const store = coreStore<{ version: string; events: number }, Status>({
      read: () => invoke<string>("get_app_version").then((version) => ({ version, events: 0 })),
      event: "backend://status",
      fromEvent: (_payload, current) => ({ ...current, events: current.events + 1 }),
      initial: { version: "", events: 0 },
      failure: "read failed",
    });
    store.subscribe(() => {});
    await flush();
    standIn.fire("backend://status", { connected: true });
    standIn.fire("backend://status", { connected: true });
    expect(store.get()).toEqual({ version: "1.31.2", events: 2 });
  });
});
