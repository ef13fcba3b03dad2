import { describe, expect, it } from "vitest";
import { makeDefaultNetworksMap, type NetworkConfig, type NetworkId } from "./networks";
import { buildPostPayloads, composeContent, type PublishChannel } from "./posts";

function channel(id: string, settings: Partial<Record<NetworkId, Partial<NetworkConfig>>>, accounts: NetworkId[] = Object.keys(settings) as NetworkId[]): PublishChannel {
  const networks = makeDefaultNetworksMap();
  for (const [network, change] of Object.entries(settings)) {
    networks[network as NetworkId] = { ...networks[network as NetworkId], enabled: true, ...change };
  }
  return { id, name: `Canal ${id}`, connectedAccounts: accounts.map((platform) => ({ id: `${id}-${platform}`, platform, handle: "" })), networks };
}

const scheduled = { schedule: "scheduled" as const, scheduledAt: "2027-03-04T18:30" };

describe("buildPostPayloads", () => {
  it("gives one post per channel and schedule, the scheduled ones with seconds and the time zone", () => {
    const settings = { youtube: { title: "T", text: "oi" }, tiktok: { ...scheduled, text: "oi" } };
    const payloads = buildPostPayloads([channel("c1", settings), channel("c2", settings)], "America/Sao_Paulo");
    expect(payloads.map((p) => [p.channelId, p.schedule, p.platforms.map((x) => x.platform), p.publishNow, p.scheduledFor, p.timezone])).toEqual([
      ["c1", "now", ["youtube"], true, undefined, undefined],
      ["c1", "scheduled", ["tiktok"], false, "2027-03-04T18:30:00", "America/Sao_Paulo"],
      ["c2", "now", ["youtube"], true, undefined, undefined],
      ["c2", "scheduled", ["tiktok"], false, "2027-03-04T18:30:00", "America/Sao_Paulo"],
    ]);
    expect(JSON.parse(JSON.stringify(payloads[0]))).not.toHaveProperty("scheduledFor");
    expect(payloads[0]!.mediaItems).toEqual([]);
  });

  it("sends networks with the same schedule and text in one post, and each other text apart", () => {
    const same = buildPostPayloads([channel("c", { youtube: { text: "oi", title: "T" }, x: { text: "oi" }, threads: { text: "oi" } })]);
    expect(same).toHaveLength(1);
    expect(same[0]!.platforms.map((p) => p.accountId)).toEqual(["c-youtube", "c-x", "c-threads"]);
    const apart = buildPostPayloads([channel("c", { youtube: { text: "longo ".repeat(100), title: "T" }, x: { text: "curto" } })]);
    expect(apart.map((p) => [p.platforms[0]!.platform, p.content])).toEqual([
      ["youtube", "longo ".repeat(100).trim()],
      ["x", "curto"],
    ]);
  });

  it("leaves out disabled networks and networks without a connected account", () => {
    const c = channel("c", { youtube: { title: "T" }, reddit: { title: "R" } }, ["youtube", "x"]);
    expect(buildPostPayloads([c]).flatMap((p) => p.platforms.map((x) => x.platform))).toEqual(["youtube"]);
    expect(buildPostPayloads([channel("c", {}, ["youtube"])])).toEqual([]);
  });

  it("composes the text with the hashtags after a blank line", () => {
    const base = makeDefaultNetworksMap().youtube;
    expect(composeContent({ ...base, text: "  olá ", hashtags: " #a #b " })).toBe("olá\n\n#a #b");
    expect(composeContent({ ...base, hashtags: "#a" })).toBe("#a");
    expect(composeContent(base)).toBe("");
  });

  it("fills each network's own data", () => {
    const [post] = buildPostPayloads([
      channel("c", {
        youtube: {
          title: "  Meu vídeo ",
          visibility: "unlisted",
          extras: { categoryId: "20", playlistId: " PL1 ", tags: " a, ,b ,", firstComment: " " },
          toggles: { madeForKids: true, containsSyntheticMedia: false },
        },
        instagram: { postType: "reels", toggles: { shareToFeed: false }, extras: { audioName: " Som ", collaborators: "@a, b  @c" } },
        x: { extras: { replySettings: "following" }, toggles: { longVideo: true } },
        tiktok: { toggles: { allowDuet: false, videoMadeWithAi: true }, extras: { commercialContentType: "none" } },
        facebook: { link: "https://a.b", location: " Recife ", toggles: { x: false }, extras: { k: "v" } },
      }),
    ]);
    const data = Object.fromEntries(post!.platforms.map((p) => [p.platform, p.platformSpecificData]));
    expect(data).toEqual({
      youtube: { title: "Meu vídeo", visibility: "unlisted", categoryId: "20", playlistId: "PL1", tags: ["a", "b"], madeForKids: true },
      instagram: { contentType: "reels", shareToFeed: false, audioName: "Som", collaborators: ["a", "b", "c"] },
      x: { replySettings: "following", longVideo: true },
      tiktok: undefined,
      facebook: { link: "https://a.b", location: " Recife ", x: false, k: "v" },
    });
    expect(post!.platforms.find((p) => p.platform === "tiktok")).not.toHaveProperty("platformSpecificData");
    expect(post!.tiktokSettings).toEqual({
      privacy_level: "SELF_ONLY",
      allow_comment: true,
      allow_duet: false,
      allow_stitch: true,
      content_preview_confirmed: true,
      express_consent_given: true,
      video_made_with_ai: true,
    });
  });
});
