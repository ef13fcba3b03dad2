import { describe, expect, it } from "vitest";
import { spriteAspect, spriteFrameAt, type SpriteIndex } from "./model";

const index = (fields: Partial<SpriteIndex> = {}): SpriteIndex => ({
  version: 4,
  interval: 2,
  count: 30,
  cols: 5,
  rows: 5,
  thumbWidth: 160,
  thumbHeight: 90,
  files: ["/s/sheet-0.jpg", "/s/sheet-1.jpg"],
  duration: 60,
  mode: "static",
  sourceMtimeMs: 0,
  live: false,
  ...fields,
});
const url = (file: string) => `u:${file}`;

describe("sprite frames", () => {
  it("finds the sheet and cell of a time", () => {
    expect(spriteFrameAt(index(), 0, url)).toEqual({
      url: "u:/s/sheet-0.jpg",
      x: 0,
      y: 0,
      width: 160,
      height: 90,
      sheetWidth: 800,
      sheetHeight: 450,
    });
    expect(spriteFrameAt(index(), 13, url)).toMatchObject({ url: "u:/s/sheet-0.jpg", x: 160, y: 90 });
    expect(spriteFrameAt(index(), 50, url)).toMatchObject({ url: "u:/s/sheet-1.jpg", x: 0, y: 0 });
  });

  it("clamps a static index and answers nothing past a live one's last frame", () => {
    expect(spriteFrameAt(index(), 999, url)).toMatchObject({ url: "u:/s/sheet-1.jpg", x: 4 * 160, y: 0 });
    expect(spriteFrameAt(index(), -5, url)).toMatchObject({ x: 0, y: 0 });
    expect(spriteFrameAt(index({ live: true }), 59.9, url)).toMatchObject({ url: "u:/s/sheet-1.jpg" });
    expect(spriteFrameAt(index({ live: true }), 60, url)).toBeNull();
    expect(spriteFrameAt(index({ count: 0 }), 1, url)).toBeNull();
  });

  it("gives the thumbnails' aspect, 16/9 without an index", () => {
    expect(spriteAspect(index({ thumbWidth: 90, thumbHeight: 160 }))).toBeCloseTo(0.5625);
    expect(spriteAspect(undefined)).toBeCloseTo(16 / 9);
  });
});
