import { describe, expect, it } from "vitest";
import { IRC } from "../../testing/twitchIrcLines";
import { mapIrcLine, parseIrcLine, readIrcFrame } from "./twitchIrc";

const NOW = 1_700_000_000_000;
const map = (line: string) => {
  const parsed = parseIrcLine(line);
  return parsed && mapIrcLine(parsed, "foo", NOW);
};

describe("Twitch IRC lines", () => {
  it("parses tags, prefix, command and trailing text, unescaping values in order", () => {
    const line = parseIrcLine("@a=1;b;c=x\\sy\\:z\\\\w\\n;d= :Nick!nick@host PRIVMSG #foo :hi: there")!;
    expect(line).toEqual({
      tags: { a: "1", b: "", c: "x y;z\\w\n", d: "" },
      nick: "nick",
      command: "PRIVMSG",
      params: "#foo :hi: there",
      trailing: "hi: there",
    });
    // "\\s" turns into a blank before the backslashes are undone.
    expect(parseIrcLine("@a=\\\\s :n!n@h PRIVMSG #foo :x")!.tags.a).toBe("\\ ");
  });

  it.each([["@a=1"], ["@a=1 :nick!nick@host"], [":nick!nick@host"], [""], ["@a=1 "]])("ignores the malformed line %j", (line) => {
    expect(parseIrcLine(line)).toBeNull();
  });

  it("maps a message with badges, flags, emote ranges and the room", () => {
    expect(map(IRC.privmsg)).toEqual({
      kind: "msg",
      platform: "twitch",
      channel: "foo",
      ts: 1740859200123,
      id: "b34ccfc7-4977-403a-8a94-33c6bac34fb8",
      nick: "fulano",
      name: "Fulano",
      color: "#1E90FF",
      badges: [
        { set: "subscriber", v: "12" },
        { set: "moderator", v: "1" },
      ],
      flags: { mod: true, sub: true, vip: false, broadcaster: false, first: false },
      reply: null,
      text: "Kappa Keepo Kappa",
      twitchEmotes: [
        { id: "25", ranges: [[0, 4], [12, 16]] },
        { id: "1902", ranges: [[6, 10]] },
      ],
      roomId: "1337",
    });
  });

  it("maps a reply with its unescaped parent and a first message", () => {
    const event = map(IRC.reply);
    expect(event).toMatchObject({
      kind: "msg",
      flags: { mod: false, sub: false, vip: true, broadcaster: false, first: true },
      reply: { id: "p-1", nick: "outro", name: "Outro", text: "oi galera; \\o/" },
      twitchEmotes: null,
    });
  });

  it("drops emote ranges that are not two numbers and emotes left without ranges", () => {
    const event = map("@emotes=25:0-4,x-2,3-/7:/9:1-1;id=e :a!a@h PRIVMSG #foo :Kappa b");
    expect(event).toMatchObject({ twitchEmotes: [{ id: "25", ranges: [[0, 4]] }, { id: "9", ranges: [[1, 1]] }] });
    expect(map("@emotes=7:x :a!a@h PRIVMSG #foo :x")).toMatchObject({ twitchEmotes: null, id: "", color: "", ts: NOW });
  });

  it("makes bits a cheer, never a message", () => {
    expect(map(IRC.bits)).toEqual({
      kind: "event",
      platform: "twitch",
      channel: "foo",
      ts: 1740859201000,
      id: "cheer-1",
      type: "cheer",
      nick: "cheerer",
      name: "Cheerer",
      color: null,
      tier: null,
      months: null,
      streak: null,
      recipient: null,
      giftCount: null,
      bits: 100,
      raiderCount: null,
      text: "cheer100 valeu!",
    });
    expect(map("@bits=lots :a!a@h PRIVMSG #foo :x")).toMatchObject({ type: "cheer", bits: null });
  });

  it.each([
    ["sub", IRC.sub, { type: "subscription", nick: "novo", name: "Novo", color: "#00FF7F", tier: "1000", months: 1, streak: null, text: "Novo subscribed at Tier 1." }],
    ["resub", IRC.resub, { type: "resub", nick: "velho", name: "Velho", color: null, tier: "Prime", months: 24, streak: 3, text: "Velho subscribed with Prime." }],
    ["subgift", IRC.subgift, { type: "subgift", nick: "doador", recipient: "Sortudo", giftCount: null }],
    ["submysterygift", IRC.mystery, { type: "submysterygift", name: "Generoso", giftCount: 5 }],
    ["raid", IRC.raid, { type: "raid", nick: "raider_login", name: "Raider", raiderCount: 321, ts: 1740859207000 }],
  ])("maps the USERNOTICE %s", (_, line, expected) => {
    expect(map(line)).toMatchObject({ kind: "event", platform: "twitch", channel: "foo", bits: null, ...expected });
  });

  it("yields nothing for unmapped notices, other commands and messages without a nick", () => {
    expect(map(IRC.unmapped)).toBeNull();
    expect(map("@msg-id=constructor :tmi.twitch.tv USERNOTICE #foo")).toBeNull();
    expect(map(IRC.roomstate)).toBeNull();
    expect(map("@id=1 PRIVMSG #foo :sem prefixo")).toBeNull();
  });

  it("maps CLEARMSG to a delete and CLEARCHAT to timeout, ban or clear", () => {
    expect(map(IRC.clearmsg)).toEqual({
      kind: "mod",
      platform: "twitch",
      channel: "foo",
      ts: 1740859209000,
      action: "delete",
      targetMsgId: "b34ccfc7-4977-403a-8a94-33c6bac34fb8",
      targetNick: "fulano",
    });
    expect(map(IRC.timeout)).toMatchObject({ action: "timeout", targetNick: "fulano", targetMsgId: null });
    expect(map(IRC.ban)).toMatchObject({ action: "ban", targetNick: "fulano", targetMsgId: null });
    expect(map(IRC.clear)).toMatchObject({ action: "clear", targetNick: null, targetMsgId: null });
  });

  it("reads a frame line by line, answering PING and skipping what it cannot read", () => {
    const sent: string[] = [];
    const events = readIrcFrame(
      [IRC.privmsg, "", IRC.ping, "@garbage", "PING :x PING", IRC.roomstate, IRC.clear, ""].join("\r\n"),
      "foo",
      (line) => sent.push(line),
      NOW,
    );
    expect(sent).toEqual(["PONG :tmi.twitch.tv", "PONG :x PING"]);
    expect(events.map((event) => event.kind)).toEqual(["msg", "mod"]);
  });
});
