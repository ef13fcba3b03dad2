import { describe, expect, it } from "vitest";
import { copyWithFreshIds, exportFileName, normaliseList, profileFileText, seededProfiles } from "./profiles";

describe("normalisation", () => {
  it("drops unknown cards with their links and counts them", () => {
    const { profiles, dropped } = normaliseList([
      {
        id: "p",
        name: "P",
        context: "upload",
        cards: [
          { id: "t", kind: "trigger", x: 0, y: 120, config: {} },
          { id: "old", kind: "teleport", x: 260, y: 120, config: {} },
          { id: "d", kind: "describe", x: 520, y: 120, config: {} },
        ],
        links: [
          { id: "l1", from: "t", to: "old" },
          { id: "l2", from: "old", to: "d" },
        ],
      },
    ]);
    expect(dropped).toBe(1);
    expect(profiles[0]!.cards.map((card) => card.id)).toEqual(["t", "d"]);
    expect(profiles[0]!.links).toEqual([]);
  });

  it("keeps the first link into a card, none into the trigger, and reads monitor as recording", () => {
    const { profiles } = normaliseList([
      {
        id: "p",
        name: "P",
        context: "monitor",
        cards: [
          { id: "t", kind: "trigger", x: 0, y: 0, config: {} },
          { id: "a", kind: "wait", x: 0, y: 0, config: {} },
          { id: "b", kind: "wait", x: 0, y: 0, config: {} },
        ],
        links: [
          { id: "l1", from: "t", to: "a" },
          { id: "l2", from: "b", to: "a" },
          { id: "l3", from: "a", to: "t", branch: "maybe" },
        ],
      },
      "junk",
    ]);
    expect(profiles).toHaveLength(1);
    expect(profiles[0]!.context).toBe("recording");
    expect(profiles[0]!.links.map((link) => link.id)).toEqual(["l1"]);
  });

  it("reads anything that is not a list as empty", () => {
    expect(normaliseList(null)).toEqual({ profiles: [], dropped: 0 });
    expect(normaliseList({ id: "x" })).toEqual({ profiles: [], dropped: 0 });
  });
});

describe("copies", () => {
  it("gives fresh ids, maps links and keeps branches, positions and configs", () => {
    const [source] = seededProfiles();
    const withBranch = { ...source!, links: [...source!.links.slice(0, -1), { ...source!.links.at(-1)!, branch: "no" as const }] };
    const copy = copyWithFreshIds(withBranch, "Cópia");
    expect(copy.id).toMatch(/^profile-/);
    expect(copy.name).toBe("Cópia");
    expect(copy.context).toBe("extraction");
    expect(copy.cards.map((card) => [card.kind, card.x, card.y])).toEqual(source!.cards.map((card) => [card.kind, card.x, card.y]));
    const ids = new Set(copy.cards.map((card) => card.id));
    for (const card of source!.cards) expect(ids.has(card.id)).toBe(false);
    for (const link of copy.links) expect(ids.has(link.from) && ids.has(link.to)).toBe(true);
    expect(copy.links.at(-1)!.branch).toBe("no");
    expect(copy.links[0]!.id).toMatch(/^link-/);
  });
});

describe("export", () => {
  it.each([
    ["Ação rápida!", "acao-rapida.json"],
    ["Corte pronto pro TikTok", "corte-pronto-pro-tiktok.json"],
    ["?!... ---", "automacao.json"],
  ])("proposes %s as %s", (name, file) => {
    expect(exportFileName(name)).toBe(file);
  });

  it("writes the keys in a fixed order with two-space indent", () => {
    const text = profileFileText({ links: [], cards: [], context: "upload", name: "N", id: "i" } as never);
    expect(text).toBe('{\n  "id": "i",\n  "name": "N",\n  "context": "upload",\n  "cards": [],\n  "links": []\n}');
  });
});

describe("seeded profiles", () => {
  it("holds the three examples with their cards, positions and links", () => {
    const seeded = seededProfiles();
    expect(seeded.map((p) => [p.name, p.context])).toEqual([
      ["Corte pronto pro TikTok", "extraction"],
      ["Publicar direto", "extraction"],
      ["Arquivar a live", "recording"],
    ]);
    expect(seeded[0]!.cards.map((c) => [c.kind, c.x, c.y])).toEqual([
      ["trigger", 0, 120],
      ["editPreset", 260, 120],
      ["caption", 520, 120],
      ["addOutro", 780, 120],
      ["moveToFolder", 1040, 120],
    ]);
    for (const profile of seeded) {
      expect(profile.links.map((l) => [l.from, l.to])).toEqual(profile.cards.slice(1).map((c, i) => [profile.cards[i]!.id, c.id]));
      expect(profile.links.every((l) => l.branch === undefined && l.id.startsWith("link-"))).toBe(true);
    }
    expect(seeded[1]!.cards[2]!.config).toMatchObject({ pubMode: "pubReview", visibility: "visPublic" });
  });
});
