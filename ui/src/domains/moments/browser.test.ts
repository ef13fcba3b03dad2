import { describe, expect, it } from "vitest";
import { backToLast, initialBrowser, settleBrowser, stepNext, stepPrevious, toggleChannel, visibleMoments, type BrowserState } from "./browser";

const m = (id: string, seen = false) => ({ id, seen });

describe("highlights browser", () => {
  it("opens on the first unseen moment, or on the first when all are seen", () => {
    expect(settleBrowser(initialBrowser, [m("a", true), m("b"), m("c")]).currentId).toBe("b");
    expect(settleBrowser(initialBrowser, [m("a", true), m("b", true)]).currentId).toBe("a");
    expect(settleBrowser(initialBrowser, []).currentId).toBeNull();
  });
  it("with seen ones hidden and all seen shows nothing", () => {
    const all = [m("a", true), m("b", true)];
    expect(visibleMoments(all, true, initialBrowser)).toEqual([]);
  });
  it("goes past the last to the finished state and back, and new unseen moments end it", () => {
    const all = [m("a"), m("b")];
    let state: BrowserState = settleBrowser(initialBrowser, all);
    state = stepNext(state, all, all);
    expect(state.currentId).toBe("b");
    state = stepNext(state, all, all);
    expect(state.finished).toBe(true);
    expect(backToLast(state, all)).toMatchObject({ finished: false, currentId: "b" });
    expect(stepPrevious(state, all, all)).toMatchObject({ finished: false, currentId: "b" });
    expect(settleBrowser(state, all).finished).toBe(true);
    expect(settleBrowser(state, [...all, m("c")]).finished).toBe(false);
  });
  it("steps back from the first unseen to the seen one before it, which stays visible", () => {
    const all = [m("a", true), m("b"), m("c")];
    let state = settleBrowser(initialBrowser, all);
    let visible = visibleMoments(all, true, state);
    expect(visible.map((x) => x.id)).toEqual(["b", "c"]);
    state = stepPrevious(state, visible, all);
    expect(state.currentId).toBe("a");
    state = stepNext(state, visibleMoments(all, true, state), all);
    visible = visibleMoments(all, true, state);
    expect(visible.map((x) => x.id)).toEqual(["a", "b", "c"]);
  });
});

describe("channel filter", () => {
  const channels = ["kick:b", "twitch:a", "youtube:c"];
  it("keeps all but the clicked one, toggles, refuses none and returns to all", () => {
    const first = toggleChannel(null, "twitch:a", channels);
    expect([...first!]).toEqual(["kick:b", "youtube:c"]);
    const only = toggleChannel(toggleChannel(first, "kick:b", channels), "youtube:c", channels);
    expect(only).toEqual(new Set(["youtube:c"]));
    expect(toggleChannel(only, "youtube:c", channels)).toBe(only);
    expect(toggleChannel(first, "twitch:a", channels)).toBeNull();
  });
});
