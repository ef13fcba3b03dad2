import { expect, it } from "vitest";
import { parseTimeToSeconds } from "../clips/model";
import { addedClip, clampSeek, liveEdgeRange, openingClip } from "./clips";

const secs = (clip: { start: string; end: string }) => [parseTimeToSeconds(clip.start), parseTimeToSeconds(clip.end)];

it("follows the live edge with the last fifth of the recording", () => {
  expect(secs(liveEdgeRange(100))).toEqual([80, 100]);
  expect(secs(liveEdgeRange(0))).toEqual([0, 0]);
});

it("adds a clip at the play head, pulled back to fit the end", () => {
  expect(secs(addedClip(60, 59))).toEqual([54, 60]);
  expect(secs(addedClip(60, 10))).toEqual([10, 16]);
  expect(addedClip(0, 5)).toMatchObject({ start: "", end: "" });
});

it("opens a VOD on the whole video and a live recording empty", () => {
  expect(secs(openingClip(3600))).toEqual([0, 3600]);
  expect(openingClip(null)).toMatchObject({ start: "", end: "" });
  expect([clampSeek(-3, 10), clampSeek(50, 10), clampSeek(4, 10)]).toEqual([0, 10, 4]);
});

import { liveClipPopout } from "./clips";

it("labels the pop-out by the recording's safe characters, at most 50", () => {
  expect(liveClipPopout("ab/c d_-9", "Live", null).label).toBe("live-clip-popout-abcd_-9");
  expect(liveClipPopout("###", "", null)).toMatchObject({ label: "live-clip-popout-x", title: "Quorvanto — Extração" });
  expect(liveClipPopout("a".repeat(80), "T", "u").label).toBe(`live-clip-popout-${"a".repeat(50)}`);
  expect(liveClipPopout("r1", "Live & co", "").url).toBe("/live-clip/?id=r1&title=Live+%26+co&play=");
});
