import { describe, expect, it } from "vitest";
import {
  decideCommandActions,
  matchesCommand,
  newCommandConfig,
  normalizeNick,
  parseClipArgs,
  parseMarkArgs,
  permits,
  sanitizeCommandWord,
  type ChannelCommandConfig,
  type RunningRecording,
} from "./chatCommands";

const KEY = "twitch:gaules";

function config(change: Partial<ChannelCommandConfig> = {}): ChannelCommandConfig {
  return { ...newCommandConfig(KEY)!, clip: { command: "!clipar", users: ["fulano"] }, mark: { command: "!marcar", users: ["fulano"] }, ...change };
}

const recording = (change: Partial<RunningRecording> = {}): RunningRecording => ({
  id: "rec-1",
  clipChannels: [KEY],
  markChannels: [KEY],
  pinnedVideo: null,
  elapsedSeconds: 100,
  ...change,
});

const msg = (text: string, nick = "Fulano") => ({ kind: "msg", nick, text });

describe("command words", () => {
  it.each([
    ["!CLIPAR 30 boa", "!clipar", true],
    ["  !clipar", " !Clipar ", true],
    ["!clipar2", "!clipar", false],
    ["oi !clipar", "!clipar", false],
    ["!clipar", "  ", false],
  ])("%s against %s", (text, command, expected) => {
    expect(matchesCommand(text, command)).toBe(expected);
  });

  it.each([
    ["!clipar 30 boa   jogada ", { seconds: 30, name: "boa jogada" }],
    ["!clipar 12.9", { seconds: 12, name: "" }],
    ["!clipar", null],
    ["!clipar 0", null],
    ["!clipar x", null],
    ["!clipar -5 a", null],
    ["!clipar Infinity", null],
  ])("clip arguments of %s", (text, expected) => {
    expect(parseClipArgs(text)).toEqual(expected);
  });

  it("reads the mark text and cleans typed words and nicks", () => {
    expect(parseMarkArgs("!marcar  gol   do time ")).toEqual({ text: "gol do time" });
    expect(parseMarkArgs("!marcar")).toEqual({ text: "" });
    expect(sanitizeCommandWord("!cli par\t")).toBe("!clipar");
    expect(normalizeNick("@Fulano ")).toBe("fulano");
    expect(normalizeNick("@@X")).toBe("x");
  });

  it("permits listed nicks in any case; an empty list never; YouTube ids only by the author's id", () => {
    expect(permits([" Fulano "], "FULANO")).toBe(true);
    expect(permits([], "fulano")).toBe(false);
    const id = "UCabcdefghijklmnopqrstuv";
    expect(permits([id.toLowerCase()], id.toLowerCase())).toBe(false);
    expect(permits([id.toLowerCase()], "someone", id)).toBe(true);
  });

  it("makes new configurations with the default words and no users", () => {
    const fresh = newCommandConfig("youtube:cazetv")!;
    expect(fresh).toMatchObject({ platform: "youtube", channel: "cazetv", url: "https://www.youtube.com/@cazetv/live", clip: { command: "!clipar", users: [] }, mark: { command: "!marcar", users: [] } });
    expect(fresh.id).not.toBe("");
    expect(newCommandConfig("nope")).toBeNull();
  });
});

describe("executor decision", () => {
  it("cuts the last 30 s under the given name from a permitted nick", () => {
    expect(decideCommandActions(config(), KEY, null, msg("!CLIPAR 30 boa jogada"), [recording()])).toEqual([
      { type: "clip", recordingId: "rec-1", channel: KEY, nick: "fulano", name: "boa jogada", seconds: 30, startSeconds: 70, endSeconds: 100 },
    ]);
  });

  it("caps the asked seconds at the elapsed time and names unnamed clips after the nick", () => {
    const [action] = decideCommandActions(config(), KEY, null, msg("!clipar 500"), [recording()]);
    expect(action).toMatchObject({ seconds: 100, startSeconds: 0, endSeconds: 100, name: "clip-fulano" });
  });

  it.each([
    ["!clipar", config()],
    ["!clipar 0", config()],
    ["!clipar x", config()],
    ["!clipar 30", config({ clip: { command: "", users: ["fulano"] } })],
    ["!clipar 30", config({ clip: { command: "!clipar", users: [] } })],
    ["!clipar 30", config({ clip: { command: "!clipar", users: ["beltrano"] } })],
  ])("%s does nothing when it should not", (text, cfg) => {
    expect(decideCommandActions(cfg, KEY, null, msg(text), [recording()])).toEqual([]);
  });

  it("ignores channels without configuration, other kinds, a zero elapsed time and unlisted channels", () => {
    expect(decideCommandActions(undefined, KEY, null, msg("!clipar 30"), [recording()])).toEqual([]);
    expect(decideCommandActions(config(), KEY, null, { ...msg("!clipar 30"), kind: "event" }, [recording()])).toEqual([]);
    expect(decideCommandActions(config(), KEY, null, msg("!clipar 30"), [recording({ elapsedSeconds: 0 })])).toEqual([]);
    expect(decideCommandActions(config(), KEY, null, msg("!clipar 30"), [recording({ clipChannels: [] })])).toEqual([]);
  });

  it("marks with the text at the elapsed time; a word shared by both commands only clips", () => {
    expect(decideCommandActions(config(), KEY, null, msg("!marcar gol"), [recording({ elapsedSeconds: 42 })])).toEqual([
      { type: "mark", recordingId: "rec-1", channel: KEY, nick: "fulano", text: "gol", atSeconds: 42 },
    ]);
    const same = config({ mark: { command: "!clipar", users: ["fulano"] } });
    const actions = decideCommandActions(same, KEY, null, msg("!clipar 10"), [recording()]);
    expect(actions.map((action) => action.type)).toEqual(["clip"]);
  });

  it("acts on every running recording at its own time and honours YouTube pins", () => {
    const yt = "youtube:cazetv";
    const cfg = { ...config(), ...newCommandConfig(yt)!, clip: { command: "!clipar", users: ["fulano"] } };
    const recordings = [
      recording({ id: "a", clipChannels: [yt], pinnedVideo: "video-one00", elapsedSeconds: 50 }),
      recording({ id: "b", clipChannels: [yt], pinnedVideo: "video-two00", elapsedSeconds: 80 }),
      recording({ id: "c", clipChannels: [yt], pinnedVideo: null, elapsedSeconds: 20 }),
    ];
    const actions = decideCommandActions(cfg, yt, "video-one00", msg("!clipar 10"), recordings);
    expect(actions.map((action) => [action.recordingId, action.type === "clip" ? action.endSeconds : 0])).toEqual([
      ["a", 50],
      ["c", 20],
    ]);
  });
});
