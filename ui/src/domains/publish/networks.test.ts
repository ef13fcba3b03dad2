import { describe, expect, it } from "vitest";
import {
  chosenNetworks,
  defaultNetworkConfig,
  effectiveCharCount,
  makeDefaultNetworksMap,
  NETWORK_IDS,
  publishIssues,
  validateChannels,
  validateNetwork,
  type NetworkConfig,
} from "./networks";

const config = (change: Partial<NetworkConfig> = {}): NetworkConfig => ({ ...defaultNetworkConfig(), enabled: true, ...change });
const messages = (network: string, change: Partial<NetworkConfig>) => validateNetwork(network, config(change)).map((issue) => issue.messageKey);

const letters270 = "a".repeat(270);
const withUrl = `${letters270}https://example.com/a/very/long/path?q=1`;

describe("effectiveCharCount", () => {
  it.each([
    ["x", withUrl, 270 + 23],
    ["x", "two https://a.b and http://c.d end", "two ".length + " and ".length + " end".length + 46],
    ["x", "😀", 2],
    ["threads", withUrl, withUrl.length],
    ["instagram", `${"a".repeat(2200)}😀`, 2202],
    ["instagram", `${"a".repeat(2199)}😀`, 2201],
    ["facebook", "", 0],
  ])("%s counts %j as %d", (network, text, count) => {
    expect(effectiveCharCount(network, text)).toBe(count);
  });
});

describe("validateNetwork", () => {
  it("refuses an X text over 280 counted characters and takes the same text elsewhere by length", () => {
    const [issue] = validateNetwork("x", config({ text: withUrl }));
    expect(issue).toEqual({ messageKey: "publish.validation.textTooLong", params: { count: 293, limit: 280 }, field: "text" });
    expect(messages("threads", { text: withUrl })).toEqual([]);
    expect(messages("threads", { text: "a".repeat(501) })).toEqual(["publish.validation.textTooLong"]);
  });

  it.each([
    // network, settings, expected issues
    ["instagram", { text: `${"a".repeat(2199)}😀` }, ["publish.validation.textTooLong"]],
    ["instagram", { text: "a".repeat(2200) }, []],
    ["facebook", { text: "a".repeat(100_000) }, []],
    ["reddit", { text: "a".repeat(100_000), title: "t" }, []],
    ["youtube", { title: "   " }, ["publish.validation.titleRequired"]],
    ["youtube", { title: "a".repeat(101) }, ["publish.validation.titleTooLong"]],
    ["youtube", { title: "ok", extras: { tags: "t".repeat(501) } }, ["publish.validation.extraTooLong"]],
    ["youtube", { title: "ok" }, []],
    ["reddit", { title: "" }, ["publish.validation.titleRequired"]],
    ["pinterest", { title: "" }, []],
    ["tiktok", { extras: { privacyLevel: "PUBLIC_TO_EVERYONE" } }, ["publish.validation.tiktokConsentRequired"]],
    ["tiktok", { toggles: { consent: true } }, ["publish.validation.enumRequired"]],
    ["tiktok", { extras: { privacyLevel: "SELF_ONLY" }, toggles: { consent: true } }, []],
    ["instagram", { extras: { collaborators: "@a, b ,,  c   d" } }, ["publish.validation.igCollaboratorsLimit"]],
    ["instagram", { extras: { collaborators: " @a,b  c " } }, []],
    ["orkut", { text: "a".repeat(100_000) }, []],
  ])("%s with %j gives %j", (network, change, expected) => {
    expect(messages(network, change as Partial<NetworkConfig>)).toEqual(expected);
  });

  it("gives the TikTok fields their own keys and the title its count", () => {
    expect(validateNetwork("tiktok", config()).map((issue) => issue.field)).toEqual(["extras.privacyLevel", "toggles.consent"]);
    expect(validateNetwork("youtube", config({ title: "a".repeat(101) }))[0]!.params).toEqual({ count: 101, limit: 100 });
  });
});

describe("defaults and card lists", () => {
  it("starts every network off, posting now, with the schedule one hour ahead", () => {
    const now = new Date(2026, 11, 31, 23, 30, 45);
    const map = makeDefaultNetworksMap(now);
    expect(Object.keys(map)).toEqual([...NETWORK_IDS]);
    for (const entry of Object.values(map)) {
      expect(entry).toMatchObject({ enabled: false, schedule: "now", scheduledAt: "2027-01-01T00:30", text: "", toggles: {}, extras: {} });
    }
  });

  it("chooses the catalogue's networks from a card list, in catalogue order", () => {
    expect(chosenNetworks("TIKTOK, youtube, , Orkut")).toEqual(["youtube", "tiktok"]);
    expect(chosenNetworks("")).toEqual([]);
  });

  it("lists the card's networks that miss something", () => {
    const issues = publishIssues("TikTok, YouTube, X", { youtube: { title: "Meu vídeo" }, x: { text: "oi" } });
    expect(issues.map((entry) => [entry.id, entry.issues.map((issue) => issue.messageKey)])).toEqual([
      ["tiktok", ["publish.validation.enumRequired", "publish.validation.tiktokConsentRequired"]],
    ]);
  });

  it("checks only enabled networks of connected accounts", () => {
    const networks = makeDefaultNetworksMap();
    networks.youtube = config();
    networks.reddit = config();
    const found = validateChannels([
      { id: "c1", connectedAccounts: [{ id: "a1", platform: "youtube", handle: "" }, { id: "a2", platform: "x", handle: "" }], networks },
    ]);
    expect([...found.keys()]).toEqual(["c1:youtube"]);
  });
});
