import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, flush, installFakeCore, removeCore } from "../test/fakeCore";
import { domainStore } from "./store";

type Status = { connected: boolean };

afterEach(removeCore);

describe("domainStore", () => {
  it("listens before reading and drops a getter answer older than an event", async () => {
    const answer = deferred<Status>();
    const fake = installFakeCore({ get_backend_status: () => answer.promise });
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });
    const notify = vi.fn();

    store.subscribe(notify);
    expect(fake.calls).toEqual(["listen backend://status", "invoke get_backend_status"]);

    fake.fire("backend://status", { connected: true });
    answer.resolve({ connected: false });
    await flush();

    expect(store.get()).toEqual({ connected: true });
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it("takes the getter answer when no event came, and later events replace it", async () => {
    const fake = installFakeCore({ get_backend_status: () => ({ connected: true }) });
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });

    store.subscribe(() => {});
    store.subscribe(() => {});
    await flush();
    expect(store.get()).toEqual({ connected: true });
    // One page-wide subscription however many components use the store.
    expect(fake.listenerCount("backend://status")).toBe(1);

    fake.fire("backend://status", { connected: false });
    expect(store.get()).toEqual({ connected: false });
  });

  it("keeps the initial value after a refused read and is repaired by the next event", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = installFakeCore({ get_backend_status: () => Promise.reject("sem estado") });
    const store = domainStore<Status>("get_backend_status", "backend://status", { connected: false });

    store.subscribe(() => {});
    await flush();
    expect(store.get()).toEqual({ connected: false });
    expect(error).toHaveBeenCalledWith("get_backend_status failed", "sem estado");

    fake.fire("backend://status", { connected: true });
    expect(store.get()).toEqual({ connected: true });
  });

  it("outside the shell keeps its initial value without touching the bridge", () => {
    const initial = { connected: false };
    const store = domainStore<Status>("get_backend_status", "backend://status", initial);
    expect(() => store.subscribe(() => {})).not.toThrow();
    expect(store.get()).toBe(initial);
  });
});
