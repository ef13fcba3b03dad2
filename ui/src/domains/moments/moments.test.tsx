import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CoreBridge } from "../../core/bridge";
import { clock, countMoments, getDetect, listenMomentsRequests, listMoments, markSeen, needsHours, requestGoTo } from "./api";
import type { LibraryItem } from "../library/model";
import { chatRecordingIds, useMomentCounts } from "./hooks";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

interface FakeCore {
  calls: { name: string; args?: object }[];
  emit(name: string, payload: unknown): void;
}

function installCore(answer: (name: string, args?: object) => unknown): FakeCore {
  const calls: FakeCore["calls"] = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const send = (name: string, payload: unknown) => handlers.get(name)?.forEach((handler) => handler(payload));
  const core: CoreBridge = {
    invoke: async (name, args) => {
      calls.push({ name, args });
      return answer(name, args);
    },
    listen: (name, handler) => {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
    emit: (name, payload) => send(name, payload),
    shell: async () => undefined,
  };
  window.core = core;
  return { calls, emit: send };
}

afterEach(() => {
  delete window.core;
  vi.useRealTimers();
});

describe("moments wrappers", () => {
  it("answer neutral values outside the shell", async () => {
    expect(await getDetect("twitch:a")).toBe(true);
    expect(await getDetect(null)).toBe(false);
    expect(await listMoments("x")).toEqual([]);
    expect(await countMoments(["x"])).toEqual({});
  });
  it("answer neutral values on failure and skip empty asks", async () => {
    const core = installCore(() => {
      throw "falhou";
    });
    expect(await getDetect("twitch:a")).toBe(true);
    expect(await listMoments("x")).toEqual([]);
    expect(await countMoments(["x"])).toEqual({});
    await markSeen("x", []);
    expect(core.calls.map((call) => call.name)).toEqual(["get_chat_detect", "list_detected_moments", "count_detected_moments"]);
  });
  it("request the main window to go to a moment, which it takes only when well formed", async () => {
    installCore(() => null);
    const seen: unknown[] = [];
    const stop = listenMomentsRequests({ onGoTo: (request) => seen.push(request), onEdit: (request) => seen.push(request) });
    await requestGoTo({ itemId: "a", seconds: 12 });
    window.core!.emit("moments://goto", { itemId: "a", seconds: "x" });
    window.core!.emit("moments://edit", { clipId: "c" });
    stop();
    await requestGoTo({ itemId: "b", seconds: 1 });
    expect(seen).toEqual([{ itemId: "a", seconds: 12 }, { clipId: "c" }]);
  });
});

describe("clock", () => {
  it.each([
    [0, false, "00:00"], [-4, false, "00:00"], [75.9, false, "01:15"], [3725, true, "1:02:05"], [59, true, "0:00:59"],
  ])("%d s with hours %s is %s", (seconds, withHours, text) => expect(clock(seconds, withHours)).toBe(text));
  it("uses hours from the hour on", () => {
    expect(needsHours([{ to: 3599 }])).toBe(false);
    expect(needsHours([{ to: 100 }], 3600)).toBe(true);
  });
});

describe("useMomentCounts", () => {
  it("reloads at once, then at most once every 3 s however many events arrive", async () => {
    vi.useFakeTimers();
    const core = installCore(() => ({ a: { total: 3, unseen: 2 } }));
    const seen: ReadonlyMap<string, { total: number; unseen: number }>[] = [];
    function Probe() {
      seen.push(useMomentCounts(["a", "b", "a"]));
      return null;
    }
    const container = document.createElement("div");
    const root = createRoot(container);
    await act(async () => {
      root.render(<Probe />);
      await vi.advanceTimersByTimeAsync(0);
    });
    const loads = () => core.calls.filter((call) => call.name === "count_detected_moments").length;
    expect(loads()).toBe(1);
    expect(core.calls[0]!.args).toEqual({ itemIds: ["a", "b"] });
    expect(seen.at(-1)!.get("a")).toEqual({ total: 3, unseen: 2 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
      core.emit("chat-moments://changed", "a");
      await vi.advanceTimersByTimeAsync(400);
      core.emit("chat-moments://changed", "a");
      core.emit("chat-pulse://ready", "b");
      core.emit("chat-moments://changed", "other");
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(loads()).toBe(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2700);
    });
    expect(loads()).toBe(3);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(loads()).toBe(3);
    act(() => root.unmount());
  });
});

describe("chatRecordingIds", () => {
  const entry = (id: string, type: LibraryItem["type"], chatChannels: string[] | null): LibraryItem =>
    ({ id, type, status: "complete", title: id, date: "2024-01-01T00:00:00Z", chatChannels }) as LibraryItem;

  it("lists recordings with chat and keeps the same array while those stay the same", () => {
    const list = [entry("r1", "recording", ["twitch:a"]), entry("d1", "download", ["twitch:a"]), entry("r2", "recording", []), entry("r3", "recording", ["kick:b"])];
    const ids = chatRecordingIds(list);
    expect(ids).toEqual(["r1", "r3"]);
    expect(chatRecordingIds(list)).toBe(ids);
    // A new list where only a title changed: the same ids, the same array.
    expect(chatRecordingIds(list.map((item) => (item.id === "d1" ? { ...item, title: "novo" } : item)))).toBe(ids);
    // A recording that gains chat is listed, in the list's order.
    expect(chatRecordingIds(list.map((item) => (item.id === "r2" ? { ...item, chatChannels: ["youtube:c"] } : item)))).toEqual(["r1", "r2", "r3"]);
  });
});
