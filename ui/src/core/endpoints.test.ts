import { afterEach, describe, expect, it } from "vitest";
import { endpoint, ENDPOINTS } from "./endpoints";

afterEach(() => {
  delete window.__qvServiceUrls;
});

describe("outside endpoints", () => {
  it("takes a stand-in only on the loopback interface", () => {
    expect(endpoint("twitch-irc")).toBe("wss://irc-ws.chat.twitch.tv:443");
    const cases: Array<[string, string]> = [
      ["wss://127.0.0.1:4443/", "wss://127.0.0.1:4443"],
      ["wss://127.0.0.1", "wss://127.0.0.1"],
      ["wss://127.0.0.1.example.net", ENDPOINTS["twitch-irc"]],
      ["wss://irc.example.net", ENDPOINTS["twitch-irc"]],
      ["javascript:alert(1)", ENDPOINTS["twitch-irc"]],
    ];
    for (const [given, expected] of cases) {
      window.__qvServiceUrls = { "twitch-irc": given };
      expect(endpoint("twitch-irc")).toBe(expected);
    }
  });
});
