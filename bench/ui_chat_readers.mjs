// Twitch chat lines through the interface's IRC parser and mapper, against a bare split of the same
// lines at CR LF, blanks and ";". Run: node bench/ui_chat_readers.mjs (the benchmarks target runs it).
import { bestOf, importUiSources } from "./ui_sources.mjs";

const { readIrcFrame, IRC } = await importUiSources([
  [["readIrcFrame"], "src/domains/chat/twitchIrc.ts"],
  [["IRC"], "src/testing/twitchIrcLines.ts"],
]);

const LINES = 100_000;
const shapes = [IRC.privmsg, IRC.reply, IRC.bits, IRC.privmsg.replace("Kappa Keepo Kappa", "uma mensagem comum sem emotes")];
const lines = Array.from({ length: LINES }, (_, i) => shapes[i % shapes.length].replace("tmi-sent-ts=1740859200123", `tmi-sent-ts=${1740859200123 + i}`));
// Frames of 50 lines, as a busy channel sends them.
const frames = [];
for (let i = 0; i < lines.length; i += 50) frames.push(lines.slice(i, i + 50).join("\r\n") + "\r\n");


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
