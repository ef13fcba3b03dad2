// Twitch chat lines through the interface's IRC parser and mapper, against a bare split of the same
// lines at CR LF, blanks and ";". Run: node bench/ui_chat_readers.mjs (the benchmarks target runs it).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const { rolldown } = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("rolldown")).href);

// The TypeScript sources, bundled into one module for plain Node.
const work = mkdtempSync(join(tmpdir(), "qv-chat-bench-"));
let reader;
try {
  const entry = join(work, "entry.ts");
  writeFileSync(
    entry,
    `export { readIrcFrame } from ${JSON.stringify(join(ui, "src/domains/chat/twitchIrc.ts"))};\n` +
      `export { IRC } from ${JSON.stringify(join(ui, "src/testing/twitchIrcLines.ts"))};\n`,
  );
  const bundle = await rolldown({ input: entry, logLevel: "silent" });
  const { output } = await bundle.generate({ format: "esm" });
  const file = join(work, "reader.mjs");
  writeFileSync(file, output[0].code);
  reader = await import(pathToFileURL(file).href);
} finally {
  rmSync(work, { recursive: true, force: true });
}
const { readIrcFrame, IRC } = reader;

const LINES = 100_000;
const shapes = [IRC.privmsg, IRC.reply, IRC.bits, IRC.privmsg.replace("Kappa Keepo Kappa", "uma mensagem comum sem emotes")];
const lines = Array.from({ length: LINES }, (_, i) => shapes[i % shapes.length].replace("tmi-sent-ts=1740859200123", `tmi-sent-ts=${1740859200123 + i}`));
// Frames of 50 lines, as a busy channel sends them.
const frames = [];
for (let i = 0; i < lines.length; i += 50) frames.push(lines.slice(i, i + 50).join("\r\n") + "\r\n");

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
const baseline = bestOf(7, () => {
  for (const frame of frames)
    for (const line of frame.split("\r\n")) for (const word of line.split(" ")) sink += word.split(";").length;
});
const parsed = bestOf(7, () => {
  for (const frame of frames) sink += readIrcFrame(frame, "foo", () => {}, 1).length;
});
if (sink === 0) throw new Error("nothing was read");
console.log(`ui_chat_readers_twitch_irc: ratio ${(parsed / baseline).toFixed(2)} (aim ≤ 4)`);
