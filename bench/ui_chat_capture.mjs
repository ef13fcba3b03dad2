// Chat events through the interface's record builder and its per-item batches into a stub append, against
// JSON.stringify of the same finished records alone. Run: node bench/ui_chat_capture.mjs (the benchmarks
// target runs it).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { rolldown } = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("rolldown")).href);

// The TypeScript sources, bundled into one module for plain Node.
const work = mkdtempSync(join(tmpdir(), "qv-capture-bench-"));
let capture;
try {
  const entry = join(work, "entry.ts");
  writeFileSync(
    entry,
    `export { enrichChatEvent } from ${JSON.stringify(join(ui, "src/domains/chat/record.ts"))};\n` +
      `export { createRecordBatches } from ${JSON.stringify(join(ui, "src/domains/chat/capture.ts"))};\n`,
  );
  const bundle = await rolldown({ input: entry, logLevel: "silent", platform: "browser" });
  const { output } = await bundle.generate({ format: "esm" });
  const file = join(work, "capture.mjs");
  writeFileSync(file, output[0].code);
  capture = await import(pathToFileURL(file).href);
} finally {
  rmSync(work, { recursive: true, force: true });
}
const { enrichChatEvent, createRecordBatches } = capture;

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

const bestOf = (rounds, run) => {
  let best = Infinity;
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    run();
    best = Math.min(best, performance.now() - start);
  }
  return best;
};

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
