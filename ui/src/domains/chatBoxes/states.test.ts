import { describe, expect, it } from "vitest";
import { applyPreset, defaultChatBox, toPreset, type ChatBoxDraft, type ChatBoxRecord } from "./model";
import { boxRecords, boxStates, changePoints, collectModeration, planChatFrames, remapChatRecords } from "./states";

const msg = (t: number, extra: Partial<ChatBoxRecord> = {}): ChatBoxRecord => ({ kind: "msg", t, platform: "twitch", id: `m${t}`, nick: "ana", name: "Ana", text: "oi", ...extra });
const box = (extra: Partial<ChatBoxDraft> = {}): ChatBoxDraft => ({ ...defaultChatBox("u1", "Chat 1", 10), ...extra });
const shownOf = (b: ChatBoxDraft, records: ChatBoxRecord[]) => boxRecords(b, records, collectModeration(records));

describe("chat-box design", () => {
  it("starts with the documented defaults", () => {
    const b = defaultChatBox("u", "Chat 1");
    expect(b).toMatchObject({ startSeconds: 0, endSeconds: 60, x: 0.06, y: 0.34, width: 0.88, height: 0.58, deletedMode: "hide", boxBlur: 0.4, fontSize: 32, shadowOpacity: 0.9 });
    expect(defaultChatBox("u", "x", 42).endSeconds).toBe(42);
  });

  it("keeps identity and window out of a preset and in the box a preset is applied to", () => {
    const styled = box({ accentColor: "#123456", bgColor: "#ff0000", fontSize: 40 });
    const preset = toPreset(styled);
    expect(Object.keys(preset)).not.toEqual(expect.arrayContaining(["uid"]));
    for (const key of ["uid", "name", "accentColor", "startSeconds", "endSeconds"]) expect(preset).not.toHaveProperty(key);
    const other = applyPreset(defaultChatBox("u2", "Chat 2", 30), { ...preset, uid: "evil", startSeconds: 5 } as never);
    expect(other).toMatchObject({ uid: "u2", name: "Chat 2", startSeconds: 0, endSeconds: 30, bgColor: "#ff0000", fontSize: 40 });
  });
});

describe("chat on the output", () => {
  it("places each segment's records after the cursor, with the lead before the first", () => {
    const records = { rec: [{ t: 5 }, { t: 95 }, { t: 110 }, { t: 130 }, { t: 205 }, { t: 215 }] };
    const segments = [
      { sourceKey: "rec", startSec: 100, endSec: 120, speed: 2 },
      { sourceKey: "rec", startSec: 200, endSec: 220, speed: 2 },
      { sourceKey: "rec", startSec: 300, endSec: 300 },
    ];
    expect(remapChatRecords(segments, records).map((r) => r.t)).toEqual([-47.5, -2.5, 5, 12.5, 17.5]);
    expect(remapChatRecords(segments, new Map(Object.entries(records)), 1, 0).map((r) => r.t)).toEqual([6, 13.5, 18.5]);
  });
});

describe("box states", () => {
  it("gives change points 1.1 and 1.4 s for messages at 1.03, 1.04 and 1.31 s", () => {
    const b = box({ startSeconds: 1 });
    const states = boxStates(b, shownOf(b, [msg(1.03), msg(1.04), msg(1.31)]));
    expect(states.map((s) => [s.start, s.end, s.visible.length])).toEqual([
      [1, 1.1, 0],
      [1.1, 1.4, 2],
      [1.4, 10, 3],
    ]);
  });

  it("never shows an event without showEvents, even on the chosen platform", () => {
    const raid: ChatBoxRecord = { kind: "event", t: 2, platform: "twitch", type: "raid", nick: "x", name: "X", text: null };
    const records = [msg(1), raid];
    expect(shownOf(box({ platform: "twitch" }), records).map((s) => s.record.kind)).toEqual(["msg"]);
    expect(shownOf(box({ showEvents: true }), records).map((s) => s.record.kind)).toEqual(["msg", "event"]);
  });

  it("filters by platform, applies the delay and drops what comes at or after the end", () => {
    const records = [msg(1), msg(2, { platform: "kick" }), msg(9.5)];
    expect(shownOf(box({ platform: "kick" }), records).map((s) => s.at)).toEqual([2]);
    expect(shownOf(box({ delay: 0.5 }), records).map((s) => s.at)).toEqual([1.5, 2.5]);
  });

  it("hides a message deleted later and a banned user's messages from every frame in hide, fades them in dim", () => {
    const records = [
      msg(1, { id: "a" }),
      msg(2, { id: "b" }),
      msg(3, { id: "c", nick: "Troll" }),
      { kind: "mod", t: 8, action: "delete", targetMsgId: "b" } as ChatBoxRecord,
      { kind: "mod", t: 9, action: "timeout", targetNick: "troll" } as ChatBoxRecord,
    ];
    const hidden = box();
    const states = boxStates(hidden, shownOf(hidden, records));
    for (const state of states) expect(state.visible.map((s) => s.record.id)).not.toContain("b");
    expect(states.flatMap((s) => s.visible.map((v) => v.record.id))).not.toContain("c");
    expect(shownOf(box({ deletedMode: "dim" }), records).map((s) => [s.record.id, s.faded])).toEqual([
      ["a", false],
      ["b", true],
      ["c", true],
    ]);
    expect(shownOf(box({ deletedMode: "show" }), records).every((s) => !s.faded)).toBe(true);
  });

  it("keeps the last 80 records of a state", () => {
    const records = Array.from({ length: 100 }, (_, i) => msg(0.5, { id: `n${i}` }));
    const b = box();
    const last = boxStates(b, shownOf(b, records)).at(-1)!;
    expect(last.visible).toHaveLength(80);
    expect(last.visible[79]!.record.id).toBe("n99");
  });

  it("doubles the step while there are more than 1500 change points", () => {
    const b = box({ endSeconds: 400 });
    const times = Array.from({ length: 2900 }, (_, i) => 0.05 + i * 0.1);
    const { points, step } = changePoints(b, times);
    expect(step).toBeCloseTo(0.2, 9);
    expect(points.length).toBeLessThanOrEqual(1500);
    expect(changePoints(b, Array.from({ length: 1400 }, (_, i) => 0.05 + i * 0.1)).step).toBe(0.1);
    // The step stops growing at 12.8 s.
    expect(changePoints(box({ endSeconds: 1e6 }), Array.from({ length: 5000 }, (_, i) => i * 100 + 1)).step).toBeCloseTo(12.8, 9);
  });
});

describe("frame plan", () => {
  const states = (spans: [number, number][]) => spans.map(([start, end]) => ({ start, end, visible: [] }));

  it("gives one frame per still state and 20 a second over an animated one, the last cut at its end", () => {
    const { frames, rate } = planChatFrames(states([[0, 1], [1, 1.23], [1.23, 2]]), (s) => s.start === 1);
    expect(rate).toBe(20);
    expect(frames.filter((f) => f.state === 0)).toEqual([{ state: 0, start: 0, end: 1, animMs: 0 }]);
    const moving = frames.filter((f) => f.state === 1);
    expect(moving).toHaveLength(5);
    expect(moving.map((f) => f.animMs)).toEqual([1000, 1050, 1100, 1150, 1200]);
    expect(moving.at(-1)!.end).toBe(1.23);
    expect(frames.filter((f) => f.state === 2)).toHaveLength(1);
  });

  it.each([
    [100, 20],
    [200, 10],
    [400, 5],
    [600, 0],
  ])("an animated span of %i s is planned at %i frames a second", (seconds, rate) => {
    const plan = planChatFrames(states([[0, seconds]]), () => true);
    expect(plan.rate).toBe(rate);
    expect(plan.frames.length).toBeLessThanOrEqual(2500);
    if (rate === 0) expect(plan.frames).toEqual([{ state: 0, start: 0, end: seconds, animMs: 0 }]);
  });
});
