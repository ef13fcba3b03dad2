import { describe, expect, it } from "vitest";
import { kickChatMessage, kickEnvelope } from "../../src/testing/standInChat";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const live = { id: "r1", title: "Live", type: "recording" as const, status: "processing" as const, date: "2026-01-01T00:00:00Z", sourceUrl: "https://kick.com/canal", chatChannels: ["kick:canal"] };
const stored = { kind: "msg", platform: "kick", t: 0, ts: 1740859200000, id: "k1", nick: "fa", name: "Fã", color: "", badges: [], text: "mesma mensagem", parts: [{ type: "text", content: "mesma mensagem" }] };

describe("live-clip pop-out", () => {
  it("shows a live message that the store already holds once, beside the new ones", async () => {
    const opened = await openPage({
      path: "/live-clip/?id=r1&title=Live&play=",
      scenario: { state: { library: [live], chatRecords: { r1: [stored] }, window: { label: "live-clip-popout-r1", maximized: false, minimized: false, closed: false, focused: true } } },
    });
    await pageReady(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Ver chat" }).click();
    const chat = page.locator(".live-clip-chat");
    await chat.getByText("mesma mensagem").waitFor();
    await expect.poll(async () => (await opened.state()).kickSubscriptions).toEqual(["canal"]);
    const say = (id: string, content: string) =>
      opened.fire("kick-chat://envelope", kickEnvelope("canal", "App\\Events\\ChatMessageEvent", kickChatMessage({ id, username: "Fã", content, createdAt: "2025-03-01T20:00:00+00:00" })));
    await say("k1", "mesma mensagem");
    await say("k2", "nova do ao vivo");
    await chat.getByText("nova do ao vivo").waitFor();
    expect(await chat.getByText("mesma mensagem").count()).toBe(1);
    await opened.shot("live-clip-popout-chat");
    expect(opened.errors).toEqual([]);
  });
});
