import { describe, expect, it } from "vitest";
import {
  addPastedClips,
  clipLaneNumbers,
  coversWholeSource,
  fmtTime,
  fmtTimePrecise,
  generateClipName,
  generateLiveName,
  isAutoClipName,
  markClipEdge,
  parseClipList,
  parseTimeToSeconds,
  removeClip,
  validateClip,
  type Clip,
} from "./model";

const clip = (start: string, end: string, name = "corte", id = `${name}-${start}-${end}`): Clip => ({ id, name, start, end });

describe("time syntax", () => {
  it.each([
    ["90", 90],
    ["90.5", 90.5],
    [" 42 ", 42],
    ["1:5", 65],
    ["5:07.25", 307.25],
    ["125:30", 7530],
    ["3600", 3600],
    ["1:00:00.5", 3600.5],
    ["01:02:03", 3723],
    ["100:00:00", 360000],
    ["0", 0],
    ["", null],
    ["   ", null],
    ["1:60", null],
    ["1:75", null],
    ["01:02:60", null],
    ["01:60:00", null],
    ["1:2:3:4", null],
    ["-5", null],
    ["1,5", null],
    ["1.", null],
    [".5", null],
    ["abc", null],
    ["1:05x", null],
  ])("parseTimeToSeconds(%j) = %s", (text, seconds) => expect(parseTimeToSeconds(text)).toBe(seconds));

  it.each([
    [0, "00:00:00", "00:00:00"],
    [90, "00:01:30", "00:01:30"],
    [90.5, "00:01:30", "00:01:30.500"],
    [3723.04, "01:02:03", "01:02:03.040"],
    [59.9996, "00:00:59", "00:01:00"],
    [-3, "00:00:00", "00:00:00"],
    [Number.NaN, "00:00:00", "00:00:00"],
    [360000 + 5, "100:00:05", "100:00:05"],
  ])("fmtTime(%s) = %s, fmtTimePrecise = %s", (seconds, whole, precise) => {
    expect(fmtTime(seconds)).toBe(whole);
    expect(fmtTimePrecise(seconds)).toBe(precise);
  });

  it("reads back what it writes", () => {
    for (const seconds of [0, 1, 59, 61, 3599, 3600, 86399.25]) expect(parseTimeToSeconds(fmtTimePrecise(seconds))).toBe(seconds);
  });
});

describe("validateClip", () => {
  it.each([
    [clip("00:00:10", ""), null],
    [clip("", ""), null],
    [clip("", "20"), null],
    [clip("10", "11"), null],
    [clip("10", "20", "  "), "content.cut.nameRequired"],
    [clip("1:75", "20"), "content.cut.invalidFormat"],
    [clip("10", "01:02:60"), "content.cut.invalidFormat"],
    [clip("", "0"), "content.cut.invalidFormat"],
    [clip("20", "10"), "content.cut.startBeforeEnd"],
    [clip("10", "10"), "content.cut.startBeforeEnd"],
    [clip("10", "10.5"), "content.cut.tooShort"],
  ])("%j → %s", (value, problem) => expect(validateClip(value)).toBe(problem));
});

describe("markClipEdge", () => {
  it.each([
    // edge, clip, t, duration, expected start, expected end
    ["start", clip("10", "20"), 50, 0, "00:00:50", "00:01:00"],
    ["start", clip("10", "20"), 50, 55, "00:00:45", "00:00:55"],
    ["start", clip("10", "20"), 15, 0, "00:00:15", "20"],
    ["start", clip("10", "20"), 19.5, 0, "00:00:19", "00:00:29"],
    ["start", clip("", ""), 30, 0, "00:00:30", ""],
    ["start", clip("10", ""), 90, 60, "00:01:00", ""],
    ["start", clip("", "5"), 7, 0, "00:00:07", "00:00:08"],
    ["start", clip("", "5"), 9.5, 10, "00:00:09", "00:00:10"],
    ["end", clip("10", "20"), 5, 0, "00:00:00", "00:00:10"],
    ["end", clip("10", "20"), 30, 0, "10", "00:00:30"],
    ["end", clip("10", "20"), 10.5, 0, "00:00:00", "00:00:10"],
    ["end", clip("", ""), 12, 0, "", "00:00:12"],
    ["end", clip("10", "20"), 80, 60, "10", "00:01:00"],
    ["end", clip("5", ""), 5, 0, "00:00:04", "00:00:05"],
  ] as const)("%s of %j at %s (duration %s) → %s – %s", (edge, value, t, duration, start, end) => {
    expect(markClipEdge(value, edge, t, duration)).toMatchObject({ start, end });
  });

  it("writes with the given formatter and keeps the other fields", () => {
    const marked = markClipEdge({ ...clip("1", "2"), id: "x" }, "end", 12.25, 0, (s) => `${s}s`);
    expect(marked).toEqual({ id: "x", name: "corte", start: "1", end: "12.25s" });
  });
});

describe("whole source and numbering", () => {
  it.each([
    [clip("00:00:00.04", "59"), 60, true],
    [clip("", ""), 60, true],
    [clip("0", "58.95"), 60, true],
    [clip("0.06", ""), 60, false],
    [clip("0", "58.9"), 60, false],
    [clip("", ""), 0, false],
    [clip("x", ""), 60, false],
  ])("coversWholeSource(%j, %s) = %s", (value, duration, whole) => expect(coversWholeSource(value, duration)).toBe(whole));

  it("numbers clips by start time, the invalid ones last in list order", () => {
    const clips = [clip("30", "40", "a"), clip("", "", "b"), clip("5", "8", "c"), clip("30", "35", "d"), clip("9", "3", "e")];
    const numbers = clipLaneNumbers(clips);
    expect(clips.map((c) => numbers.get(c.id))).toEqual([2, 4, 1, 3, 5]);
  });

  it("makes and recognises generated names", () => {
    expect(generateClipName()).toMatch(/^clip-[0-9a-f]{4}$/);
    expect(generateLiveName()).toMatch(/^live-[0-9a-f]{4}$/);
    expect(isAutoClipName(" CLIP-AB12 ")).toBe(true);
    expect(isAutoClipName("clip-ab123")).toBe(false);
    expect(isAutoClipName("melhor momento")).toBe(false);
  });
});

describe("parseClipList", () => {
  it("reads names with time ranges, whole-video lines, comments and bad times", () => {
    const { parsed, skipped } = parseClipList(
      [
        "# exported list",
        "Abertura: 00:01:30 - 00:02:00",
        "",
        "  Gol do jogo :  1:05.5 – 1:20  ",
        "Final: 1:75 - 2:00",
        "Fim:  01:00:00—01:00:10",
        "melhores momentos da live",
        "Sem espaço:00:10 - 00:20",
      ].join("\n"),
    );
    expect(skipped).toBe(1);
    expect(parsed.map(({ name, start, end }) => ({ name, start, end }))).toEqual([
      { name: "Abertura", start: "00:01:30", end: "00:02:00" },
      { name: "Gol do jogo", start: "1:05.5", end: "1:20" },
      { name: "Fim", start: "01:00:00", end: "01:00:10" },
      { name: "melhores momentos da live", start: "", end: "" },
      { name: "Sem espaço:00:10 - 00:20", start: "", end: "" },
    ]);
    expect(parseTimeToSeconds(parsed[0]!.start)).toBe(90);
    expect(parseTimeToSeconds(parsed[0]!.end)).toBe(120);
    expect(new Set(parsed.map((c) => c.id)).size).toBe(parsed.length);
  });

  it("puts pasted clips first and replaces a single blank clip", () => {
    const pasted = [clip("1", "2", "p")];
    const blank = { id: "b", name: "", start: "", end: "" };
    expect(addPastedClips([blank], pasted)).toEqual(pasted);
    const kept = clip("5", "9", "k");
    expect(addPastedClips([kept], pasted)).toEqual([...pasted, kept]);
    expect(addPastedClips([blank, kept], pasted)).toEqual([...pasted, blank, kept]);
  });

  it("removes a clip, never the last, and selects the next one else the previous", () => {
    const [a, b, c] = [clip("1", "2", "a"), clip("3", "4", "b"), clip("5", "6", "c")];
    expect(removeClip([a, b, c], b.id)).toEqual({ clips: [a, c], selectedId: c.id });
    expect(removeClip([a, b, c], c.id)).toEqual({ clips: [a, b], selectedId: b.id });
    expect(removeClip([a], a.id)).toEqual({ clips: [a], selectedId: a.id });
  });
});
