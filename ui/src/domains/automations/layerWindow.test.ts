import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "./model";
import { activePreset, fitRegionToAspect, governingSceneCard, moveWindowEnd, nearerEnd, referenceSeconds, windowOf } from "./layerWindow";

describe("layer window", () => {
  it.each([
    [{ from: 0, to: 1 }, "from", 0.995, { from: 0.98, to: 1 }],
    [{ from: 0.5, to: 0.6 }, "from", 0.7, { from: 0.58, to: 0.6 }],
    [{ from: 0.5, to: 0.6 }, "to", 0.1, { from: 0.5, to: 0.52 }],
    [{ from: 0, to: 0.5 }, "to", 0, { from: 0, to: 0.02 }],
    [{ from: 0.2, to: 0.5 }, "from", -1, { from: 0, to: 0.5 }],
  ] as const)("moving %j's %s to %s gives %j", (window, end, value, result) => {
    const moved = moveWindowEnd(window, end, value);
    expect(moved.from).toBeCloseTo(result.from, 9);
    expect(moved.to).toBeCloseTo(result.to, 9);
  });

  it("picks the nearer handle, marks presets and writes reference seconds", () => {
    expect(nearerEnd({ from: 0.2, to: 0.8 }, 0.3)).toBe("from");
    expect(nearerEnd({ from: 0.2, to: 0.8 }, 0.6)).toBe("to");
    expect(activePreset({ from: 0.452, to: 0.548 })).toBe("middle");
    expect(activePreset({ from: 0.1, to: 0.5 })).toBeNull();
    expect(windowOf(null)).toEqual({ from: 0, to: 1 });
    expect(referenceSeconds(0.25, 50)).toBe("12,5s");
  });
});

describe("governing scene card", () => {
  const card = (id: string, kind: string) => ({ id, kind, x: 0, y: 0, config: {} });
  const profile: AutomationProfile = {
    id: "p",
    name: "p",
    context: "extraction",
    cards: [card("t", "trigger"), card("s1", "editPreset"), card("m", "media"), card("s2", "editPreset"), card("free", "text")],
    links: [
      { id: "1", from: "t", to: "s1" },
      { id: "2", from: "s1", to: "m" },
      { id: "3", from: "m", to: "s2" },
    ],
  };
  it("takes the last scene at or before the card on its path, else the first scene", () => {
    expect(governingSceneCard(profile, "m")?.id).toBe("s1");
    expect(governingSceneCard(profile, "s2")?.id).toBe("s2");
    expect(governingSceneCard(profile, "free")?.id).toBe("s1");
    expect(governingSceneCard({ ...profile, cards: profile.cards.filter((c) => c.id !== "s1" && c.id !== "s2") }, "m")).toBeNull();
  });

  it("refits to the largest centred part with the output's aspect", () => {
    const portrait = fitRegionToAspect(1920, 1080, 1080, 1920);
    expect(portrait.width).toBeCloseTo((9 / 16) / (16 / 9), 9);
    expect(portrait.x).toBeCloseTo((1 - portrait.width) / 2, 9);
    expect(fitRegionToAspect(1080, 1920, 1920, 1080)).toMatchObject({ x: 0, width: 1 });
    expect(fitRegionToAspect(1920, 1080, 1920, 1080)).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });
});
