// Chat events through the interface's record builder and its per-item batches into a stub append, against
// JSON.stringify of the same finished records alone. Run: node bench/ui_chat_capture.mjs (the benchmarks
// target runs it).
import { bestOf, importUiSources } from "./ui_sources.mjs";

const { enrichChatEvent, createRecordBatches } = await importUiSources([
  [["enrichChatEvent"], "src/domains/chat/record.ts"],
  [["createRecordBatches"], "src/domains/chat/capture.ts"],
]);

const EVENTS = 100_000;
const flags = { mod: false, sub: true, vip: false, broadcaster: false, first: false };
const message = (platform, text, extra = {}) => ({
  kind: "msg", platform, channel: "canal", ts: 1740859200123, id: "b34ccfc7-4977-403a-8a94-33c6bac34fb8", nick: "fulano", name: "Fulano",
  color: "#1E90FF", badges: [{ set: "subscriber", v: "12" }, { set: "moderator", v: "1" }], flags, reply: null, text, twitchEmotes: null, roomId: "1337", ...extra,
});
const shapes = [
  message("twitch", "Kappa Keepo Kappa EZ catJAM", { twitchEmotes: [{ id: "25", ranges: [[0, 4], [12, 16]] }, { id: "1902", ranges: [[6, 10]] }] }),
  message("twitch", "uma mensagem comum sem emotes, mas bem longa para o chat"),
  message("kick", "salve [emote:37226:KEKW] galera catJAM", { roomId: null }),
  { kind: "event", platform: "twitch", channel: "canal", ts: 1740859204000, id: "s-2", type: "resub", nick: "velho", name: "Velho", color: null, tier: "Prime", months: 24, streak: 3, recipient: null, giftCount: null, bits: null, raiderCount: null, text: "24 meses!" },
  { kind: "mod", platform: "twitch", channel: "canal", ts: 1740859209000, action: "delete", targetMsgId: "b34ccfc7", targetNick: null },
];
// A channel's emote map of a few hundred names, as 7TV and BetterTTV give them.
const emotes = new Map(Array.from({ length: 400 }, (_, i) => [`emote${i}`, { url: `https://cdn.7tv.app/emote/${i}/2x.webp`, provider: "7tv" }]));
emotes.set("EZ", { url: "https://cdn.7tv.app/emote/ez/2x.webp", provider: "7tv" });
emotes.set("catJAM", { url: "https://cdn.betterttv.net/emote/cat/2x.webp", provider: "bttv" });
const badges = (badge) => (badge.set === "subscriber" ? "https://static-cdn.jtvnw.net/badges/v1/sub/2" : null);
const events = Array.from({ length: EVENTS }, (_, i) => ({ ...shapes[i % shapes.length], ts: 1740859200000 + i }));


let sink = 0;
const records = events.map((event, i) => enrichChatEvent(event, i / 10, emotes, badges));
const baseline = bestOf(7, () => {
  for (const record of records) sink += JSON.stringify(record).length;
});
const captured = bestOf(7, () => {
  const batches = createRecordBatches((_id, batch) => {
    sink += batch.length;
    return Promise.resolve();
  });
  for (let i = 0; i < events.length; i += 1) batches.add(i % 3 === 0 ? "rec-2" : "rec-1", enrichChatEvent(events[i], i / 10, emotes, badges));
  batches.sendAll();
});
if (sink === 0) throw new Error("nothing was captured");
console.log(`ui_chat_capture_records: ratio ${(captured / baseline).toFixed(2)} (aim ≤ 3)`);
console.log(`ui_chat_capture_events_per_second: ${Math.round(EVENTS / (captured / 1000))}`);
