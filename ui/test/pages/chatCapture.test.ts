import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { kickChatMessage, kickEnvelope } from "../../src/testing/standInChat";
import { openPage, pageReady, usePages } from "./harness";

usePages();

type Stored = { kind: string; t: number; text: string; parts: unknown[] };

describe("live chat capture of the main window", () => {
  it("stores the chat of a running recording in arrival order on its timeline", async () => {
    const recording: LibraryItem = { id: "rec-1", title: "Ao vivo", type: "recording", status: "processing", date: "2026-12-17T12:00:00Z", sourceUrl: "https://kick.com/canal", chatChannels: ["kick:canal"] };
    const opened = await openPage({ scenario: { state: { library: [recording] } } });
    await pageReady(opened);
    await opened.page.waitForFunction(() => (window as unknown as { __standIn: { state: { kickSubscriptions: string[] } } }).__standIn.state.kickSubscriptions.includes("canal"));
    const say = (content: string) => opened.fire("kick-chat://envelope", kickEnvelope("canal", "App\\Events\\ChatMessageEvent", kickChatMessage({ username: "Fã", content })));
    await say("primeira <b>sem</b> marcação");
    await opened.fire("library://recording-progress", { id: "rec-1", elapsedSeconds: 30 });
    await say("hi [emote:123:wave]");
    await opened.fire("library://recording-progress", { id: "rec-1", elapsedSeconds: 31 });
    await say("terceira");
    const records = (await opened.page.waitForFunction(() => {
      const stored = (window as unknown as { __standIn: { state: { chatRecords: Record<string, unknown[]> } } }).__standIn.state.chatRecords["rec-1"];
      return stored && stored.length >= 3 ? stored : null;
    })).jsonValue() as Promise<Stored[]>;
    const lines = await records;
    expect(lines.map((line) => line.text)).toEqual(["primeira <b>sem</b> marcação", "hi wave", "terceira"]);
    expect(lines.map((line) => line.t)).toEqual([0, expect.any(Number), expect.any(Number)]);
    expect(lines[1]!.t).toBeGreaterThanOrEqual(30);
    expect(lines[2]!.t).toBeGreaterThanOrEqual(31);
    expect(lines[2]!.t).toBeGreaterThanOrEqual(lines[1]!.t);
    expect(lines[1]!.parts).toEqual([
      { type: "text", content: "hi " },
      { type: "emote", name: "wave", url: "https://files.kick.com/emotes/123/fullsize", provider: "kick" },
    ]);
    // The record's text stays text: nothing of it became markup on the page.
    expect(await opened.page.locator("b", { hasText: "sem" }).count()).toBe(0);
    expect(opened.errors).toEqual([]);
  });
});
