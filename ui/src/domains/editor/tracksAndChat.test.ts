import { describe, expect, it } from "vitest";
import { defaultChatBox, toPreset, type ChatBoxRecord } from "../chatBoxes/model";
import {
  addTrackRangeAt,
  audioRecordsForJob,
  clipRanges,
  copyTrack,
  dragTrackBar,
  moveBarGroup,
  resizeBarGroup,
  pickedTrack,
  saveAudioArgs,
  savedTrack,
  trackWindowAt,
  updateAudioArgs,
  withEndText,
  withStartText,
  type EditorAudioDraft,
} from "./audioTracks";
import { addChatBox, chatCopyOf, chatMessageCount, compiledChatOf, copyChatBox, designList, directChatRecords, previewTimeOf, withBoxEnd, withBoxRect, withBoxStart } from "./chatEdit";
import { sourceVolumeAt, trackVolumeAt } from "./layers";
import { drawChatFrame, entranceLook } from "../chatBoxes/draw";

const track = (over: Partial<EditorAudioDraft> = {}): EditorAudioDraft => ({ uid: "au-1", name: "Música", startSeconds: 2, endSeconds: 6, volume: 0.8, ...over });

describe("added audio tracks", () => {
  it.each([
    // duration, at, file length, window
    [60, 10, 30, [10, 40]],
    [60, 50, 30, [50, 60]],
    [60, 10, null, [10, 16]],
    [60, 10, 0, [10, 16]],
    [3, 1, null, [1, 1.5]],
    [60, -4, 0.2, [0, 0.5]],
    [60, 80, 10, [59.5, 60]],
  ])("in a %s s edit at %s s a file of %s s gets %j", (duration, at, length, window) => {
    const placed = trackWindowAt(duration, at, length);
    expect([placed!.startSeconds, placed!.endSeconds]).toEqual(window);
  });

  it("nothing is placed in an edit shorter than half a second or of unknown length", () => {
    expect(trackWindowAt(0.4, 0, 10)).toBeNull();
    expect(trackWindowAt(0, 0, 10)).toBeNull();
  });

  it("a picked WAV keeps its name without extension, volume 0.8 and is saved and staged as WAV", async () => {
    const picked = pickedTrack("Tema de abertura.WAV", "blob:1", { startSeconds: 0, endSeconds: 4 });
    expect(picked).toMatchObject({ name: "Tema de abertura", volume: 0.8, ext: "wav", previewUrl: "blob:1" });
    expect(saveAudioArgs({ ...picked, name: "  " }, "QUJD")).toEqual({ name: "Áudio", ext: "wav", volume: 0.8, ranges: null, accentColor: null, base64Data: "QUJD" });
    const staged: string[] = [];
    const records = await audioRecordsForJob(
      [picked, track({ savedFile: "x.mp3", ranges: [{ uid: "rng-1", startSeconds: 0, endSeconds: 1, volume: 0 }] }), track({ uid: "au-3" })],
      async () => "QUJD",
      async (ext) => {
        staged.push(ext);
        return `/stage/${ext}`;
      },
    );
    expect(staged).toEqual(["wav"]);
    expect(records).toEqual([
      { file: "", startSeconds: 0, endSeconds: 4, volume: 0.8, ranges: [], ephemeralPath: "/stage/wav" },
      { file: "x.mp3", startSeconds: 2, endSeconds: 6, volume: 0.8, ranges: [{ startSeconds: 0, endSeconds: 1, volume: 0 }] },
    ]);
  });

  it("a saved audio brings its volume, colour and ranges clipped to the track", () => {
    const placed = savedTrack(
      { id: "a1", name: "Vinheta", file: "a1.mp3", createdAt: "", durationSeconds: 4, volume: null, accentColor: "#ff0000", ranges: [{ startSeconds: 1, endSeconds: 2, volume: 0.2 }, { startSeconds: 3.5, endSeconds: 9, volume: 0 }, { startSeconds: 5, endSeconds: 6, volume: 0 }] },
      10,
      8,
      "file:///a1.mp3",
    )!;
    expect([placed.startSeconds, placed.endSeconds, placed.volume, placed.savedFile, placed.accentColor]).toEqual([8, 10, 0.8, "a1.mp3", "#ff0000"]);
    expect(placed.ranges!.map((r) => [r.startSeconds, r.endSeconds, r.volume])).toEqual([[1, 2, 0.2]]);
    expect(clipRanges([{ startSeconds: 3, endSeconds: 3, volume: 1 }], 4)).toEqual([]);
  });

  it("overwriting a track whose saved audio was deleted says so", () => {
    expect(updateAudioArgs(track({ savedFile: "gone.mp3" }), [])).toEqual({ error: "A trilha salva de origem não foi encontrada na biblioteca." });
    expect(updateAudioArgs(track({ savedFile: "a.mp3" }), [{ id: "a", name: "", file: "a.mp3", createdAt: "" }])).toEqual({ id: "a", name: "Música", volume: 0.8, ranges: null, accentColor: "" });
  });

  it.each([
    ["5", [5, 6]],
    ["00:07", [5.5, 6]],
    ["-1", [2, 6]],
    ["abc", [2, 6]],
  ])("the start field %j gives %j", (text, window) => {
    const changed = withStartText(track(), text);
    expect([changed.startSeconds, changed.endSeconds]).toEqual(window);
  });

  it("the end field stays between start + 0.5 s and the duration", () => {
    expect(withEndText(track(), "1", 10).endSeconds).toBe(2.5);
    expect(withEndText(track(), "30", 10).endSeconds).toBe(10);
  });

  it("a dragged bar snaps to another's edge within 8 px with the magnet, never without it", () => {
    const other = [{ startSeconds: 7, endSeconds: 9 }];
    // 10 px per second: the end 0.6 s (6 px) before the other's start snaps onto it.
    expect(dragTrackBar(track(), "body", 2.4, other, 20, 10, true)).toMatchObject({ startSeconds: 3, endSeconds: 7 });
    expect(dragTrackBar(track(), "body", 2.4, other, 20, 10, false)).toMatchObject({ startSeconds: 2.4, endSeconds: 6.4 });
    expect(dragTrackBar(track(), "end", 2.1, other, 20, 10, false)).toMatchObject({ endSeconds: 2.5 });
    expect(dragTrackBar(track(), "start", 6.6, other, 20, 10, true)).toMatchObject({ startSeconds: 5.5 });
  });

  it("a selection moves together and stops as a whole at the edit's ends", () => {
    const bars = [track({ uid: "a", startSeconds: 1, endSeconds: 3 }), track({ uid: "b", startSeconds: 5, endSeconds: 8 }), track({ uid: "c", startSeconds: 0, endSeconds: 1 })];
    const picked = new Set(["a", "b"]);
    expect(moveBarGroup(bars, picked, 1.5, 10).map((b) => [b.uid, b.startSeconds, b.endSeconds])).toEqual([["a", 2.5, 4.5], ["b", 6.5, 9.5]]);
    expect(moveBarGroup(bars, picked, 5, 10).map((b) => [b.startSeconds, b.endSeconds])).toEqual([[3, 5], [7, 10]]);
    expect(moveBarGroup(bars, picked, -4, 10).map((b) => [b.startSeconds, b.endSeconds])).toEqual([[0, 2], [4, 7]]);
    // Resized together: the shortest keeps half a second, the last end stops at the duration.
    expect(resizeBarGroup(bars, picked, "start", 3, 10).map((b) => [b.startSeconds, b.endSeconds])).toEqual([[2.5, 3], [6.5, 8]]);
    expect(resizeBarGroup(bars, picked, "end", 5, 10).map((b) => [b.startSeconds, b.endSeconds])).toEqual([[1, 5], [5, 10]]);
    expect(resizeBarGroup(bars, picked, "start", -2, 10).map((b) => [b.startSeconds, b.endSeconds])).toEqual([[0, 3], [4, 8]]);
  });

  it("a copy lands at the playhead with a new layer's window, its ranges kept inside it", () => {
    const copied = copyTrack(track({ ranges: [{ uid: "rng-1", startSeconds: 0.5, endSeconds: 3, volume: 0 }] }), 10, 4)!;
    expect([copied.startSeconds, copied.endSeconds]).toEqual([4, 5]);
    expect(copied.uid).not.toBe("au-1");
    expect(copied.ranges!.map((r) => [r.startSeconds, r.endSeconds])).toEqual([[0.5, 1]]);
  });

  it("a range on a track's own lane uses the track's own time", () => {
    const { track: changed, uid } = addTrackRangeAt(track({ startSeconds: 0, endSeconds: 20 }), 3);
    expect(uid).toMatch(/^rng-/);
    expect(changed.ranges!.map((r) => [r.startSeconds, r.endSeconds, r.volume])).toEqual([[3, 4, 0]]);
  });

  it("master volume 0 silences the source and every track in the preview", () => {
    expect(sourceVolumeAt([], 0, 1, 3)).toBe(0);
    expect(trackVolumeAt(track(), 0, 1, 3)).toBe(0);
    expect(trackVolumeAt(track(), 1, 1, 3)).toBeCloseTo(0.8);
    expect(trackVolumeAt(track(), 1, 1, 7)).toBeNull();
  });
});

const msg = (t: number, extra: Partial<ChatBoxRecord> = {}): ChatBoxRecord => ({ kind: "msg", t, nick: "ana", text: `m${t}`, ...extra });

describe("chat boxes in the editor", () => {
  it("a new box spans the edit; a copy follows it, named and moved", () => {
    const { boxes, uid } = addChatBox([], "Chat 1", 42);
    expect(boxes[0]).toMatchObject({ uid, name: "Chat 1", startSeconds: 0, endSeconds: 42, x: 0.06, y: 0.34 });
    const second = addChatBox(boxes, "Chat 2", 42).boxes;
    const copied = copyChatBox(second, uid, "cópia");
    expect(copied.boxes.map((b) => b.name)).toEqual(["Chat 1", "Chat 1 (cópia)", "Chat 2"]);
    expect(copied.boxes[1]!.x).toBeCloseTo(0.08);
    expect(copied.boxes[1]!.y).toBeCloseTo(0.36);
    const edge = copyChatBox([{ ...boxes[0]!, x: 0.895, y: 0.95 }], uid, "cópia").boxes[1]!;
    expect([edge.x, edge.y]).toEqual([0.9, 0.9]);
  });

  it("adding from a design keeps the new box's window and name", () => {
    const design = toPreset({ ...defaultChatBox("d", "Design", 5), fontSize: 48, bgColor: "#ff0000" });
    const { boxes } = addChatBox([], "Chat 1", 30, design);
    expect(boxes[0]).toMatchObject({ name: "Chat 1", endSeconds: 30, fontSize: 48, bgColor: "#ff0000" });
  });

  it("the window fields keep half a second and the frame keeps 10 % × 8 %", () => {
    const box = defaultChatBox("b", "Chat 1", 10);
    expect(withBoxStart(box, 9.8).startSeconds).toBe(9.5);
    expect(withBoxEnd({ ...box, startSeconds: 4 }, 1, 10).endSeconds).toBe(4.5);
    expect(withBoxEnd(box, 20, 10).endSeconds).toBe(10);
    expect(withBoxRect(box, { x: 0.95, y: -0.2, width: 0.01, height: 0.02 })).toMatchObject({ x: 0.9, y: 0, width: 0.1, height: 0.08 });
    expect(previewTimeOf({ ...box, startSeconds: 2, endSeconds: 5 }, 0)).toBe(2);
  });

  it("a direct source's chat starts at the trim with 180 s of lead, and the new item keeps a lead around the cut", () => {
    const records = [msg(10), msg(200), msg(300), msg(700)];
    expect(directChatRecords(records, 250, 600).map((r) => r.t)).toEqual([-50, 50]);
    expect(chatCopyOf(records, 250, 400).map((r) => r.t)).toEqual([-50, 50]);
    expect(chatMessageCount([msg(1), { kind: "mod", t: 2, action: "delete" }, { kind: "event", t: 3 }])).toBe(2);
  });

  it("two joined clips at speed 2: 10 s into the second lands at (first length)/2 + 5 s; 100 s before the first is kept", async () => {
    const items = [{ id: "rec", fileName: "rec.mp4", chatChannels: ["twitch:ana"] }];
    const clips = [
      { sourceRel: "rec.mp4", startSec: 200, endSec: 260, speed: 2 },
      { sourceRel: "rec.mp4", startSec: 500, endSec: 560, speed: 2 },
    ];
    const reads: string[] = [];
    const chat = await compiledChatOf(clips, items, async (id) => {
      reads.push(id);
      return [msg(510), msg(100), msg(400), "junk"];
    });
    expect(reads).toEqual(["rec"]);
    expect(chat!.channels).toEqual(["twitch:ana"]);
    expect(chat!.records.map((r) => r.t)).toEqual([-50, 35]);
  });

  it("no source with chat channels, or a failed read, gives no chat", async () => {
    const clips = [{ sourceRel: "a.mp4", startSec: 0, endSec: 10 }];
    expect(await compiledChatOf(clips, [{ id: "a", fileName: "a.mp4", chatChannels: [] }], async () => [msg(1)])).toBeNull();
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(await compiledChatOf(clips, [{ id: "a", fileName: "a.mp4", chatChannels: ["kick:a"] }], () => Promise.reject(new Error("x")))).toBeNull();
    } finally {
      console.error = quiet;
    }
  });

  it("designs are listed by name in locale order, filtered by the search", () => {
    const d = toPreset(defaultChatBox("d", "", 1));
    expect(designList({ Zebra: d, água: d, Escuro: d }, "").map(([n]) => n)).toEqual(["água", "Escuro", "Zebra"]);
    expect(designList({ Zebra: d, água: d, Escuro: d }, "ESC").map(([n]) => n)).toEqual(["Escuro"]);
  });
});

describe("message entrance in the live preview", () => {
  it.each([
    // entry, progress, alpha, dx, dy
    ["instant", 0, 1, 0, 0],
    ["fade", 0, 0, 0, 0],
    ["fade", 1, 1, 0, 0],
    ["slide-left", 0, 0, -30, 0],
    ["slide-up", 0, 0, 0, 40],
    ["slide-up", 2, 1, 0, 0],
  ] as const)("%s at %s", (entry, r, alpha, dx, dy) => {
    const look = entranceLook({ ...defaultChatBox("b", "Chat 1", 10), entry }, r, 100, 40);
    expect([look.alpha, look.dx + 0, look.dy + 0]).toEqual([alpha, dx, dy]);
  });
});

describe("two-pass chat drawing of the live preview", () => {
  /** A 2D context that records what text lands where, with alpha and offset. */
  function recorder() {
    const texts: string[] = [];
    let dx = 0;
    let dy = 0;
    const stack: [number, number, number][] = [];
    const ctx: Record<string, unknown> = {
      globalAlpha: 1,
      measureText: (text: string) => ({ width: text.length * 10 }),
      save: () => stack.push([dx, dy, ctx.globalAlpha as number]),
      restore: () => {
        [dx, dy, ctx.globalAlpha] = stack.pop()!;
      },
      translate: (x: number, y: number) => {
        dx += x;
        dy += y;
      },
      fillText: (text: string, x: number, y: number) => texts.push(`${text}@${Math.round(x + dx)},${Math.round(y + dy)}/${(ctx.globalAlpha as number).toFixed(2)}`),
    };
    const proxy = new Proxy(ctx, { get: (target, key: string) => (key in target ? target[key] : () => undefined), set: (target, key: string, value) => ((target[key] = value), true) });
    return { ctx: proxy as unknown as CanvasRenderingContext2D, texts };
  }

  it("the settled pass and the entering pass together draw what one pass draws", () => {
    const box = { ...defaultChatBox("b", "Chat 1", 10), shadow: false, entry: "slide-up" as const };
    const visible = [0, 1, 2, 3].map((i) => ({ record: msg(i, { nick: `n${i}` }), at: i * 0.1, faded: false }));
    const look = { box, s: 0.25, images: new Map(), interfaceFont: "sans-serif" };
    const progress = (shown: { at: number }) => (0.35 - shown.at) / 0.22;
    const one = recorder();
    drawChatFrame(one.ctx, 300, 400, look, visible, 0, progress);
    const settled = recorder();
    drawChatFrame(settled.ctx, 300, 400, look, visible, 0, progress, "settled");
    const entering = recorder();
    drawChatFrame(entering.ctx, 300, 400, look, visible, 0, progress, "entering");
    expect([...settled.texts, ...entering.texts].sort()).toEqual([...one.texts].sort());
    expect(entering.texts.length).toBeGreaterThan(0);
    expect(settled.texts.length).toBeGreaterThan(0);
    expect(entering.texts.every((text) => !text.endsWith("/1.00"))).toBe(true);
  });
});
