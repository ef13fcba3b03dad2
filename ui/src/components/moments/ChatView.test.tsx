import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import type { ChatRecord } from "../../domains/chat/record";
import { i18n } from "../../i18n";
import { render, type Rendered } from "../../testing/render";
import { ChatView } from "./ChatView";

beforeAll(() => {
  void i18n.changeLanguage("pt");
  // jsdom lays nothing out; give the list a size so the virtual rows are drawn.
  for (const key of ["offsetHeight", "clientHeight"]) Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => 480 });
  Object.defineProperty(HTMLElement.prototype, "offsetWidth", { configurable: true, get: () => 320 });
});
afterAll(() => window.localStorage.clear());

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const msg = (id: string, name: string, text: string, platform: "twitch" | "youtube" = "twitch") =>
  ({ kind: "msg", t: 1, ts: 1, platform, channel: "", id, nick: name, name, color: "#f00", badges: [{ set: "mod", v: "1", url: "https://x/badge.png" }], flags: {}, reply: null, text, parts: [] }) as unknown as ChatRecord;

const show = (records: ChatRecord[], loading = false) =>
  render(
    <I18nextProvider i18n={i18n}>
      <ChatView records={records} loading={loading} emptyText="Nada aqui." />
    </I18nextProvider>,
  );

it("draws names and texts as text, badges only as fetched images, and no platform filter for one platform", async () => {
  page = await show([msg("1", "<b>Ana</b>", "<img src=x onerror=alert(1)>")]);
  const row = document.querySelector("[data-testid=chat-row]")!;
  expect(row.textContent).toContain("<b>Ana</b>:");
  expect(row.textContent).toContain("<img src=x onerror=alert(1)>");
  expect(row.querySelector("b, img")).toBeNull();
  expect(document.querySelector("[data-testid=chat-platforms]")).toBeNull();
  expect(row.querySelector(".chat-platform-tag")).toBeNull();
});

it("offers platforms and tags rows when several are present", async () => {
  page = await show([msg("1", "Ana", "oi"), msg("2", "Bia", "olá", "youtube")]);
  expect(document.querySelector("[data-testid=chat-platforms]")?.textContent).toBe("TodosTwitchYouTube");
  expect(document.querySelectorAll(".chat-platform-tag")).toHaveLength(2);
});

it("shows placeholders while loading and the empty text without records", async () => {
  page = await show([], true);
  expect(document.querySelectorAll(".chat-placeholder")).toHaveLength(12);
  page.unmount();
  page = await show([]);
  expect(document.querySelector("[data-testid=chat-list]")?.textContent).toBe("Nada aqui.");
});

it("draws a stored message that carries only its nick and text", async () => {
  page = await show([{ kind: "msg", t: 3, nick: "v", text: "oi" } as unknown as ChatRecord]);
  expect(document.querySelector("[data-testid=chat-row]")?.textContent).toContain("v: oi");
});
