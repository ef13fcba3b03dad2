import { describe, expect, it } from "vitest";
import { frameAt, isAnimated, loadChatImages, type ChatImage } from "./images";
import { fontFamilyOf } from "../raster/font";

const picture = (name: string) => ({ name }) as unknown as CanvasImageSource;

describe("chat images", () => {
  const gif: ChatImage = {
    width: 16,
    height: 16,
    frames: [
      { picture: picture("a"), start: 0, duration: 100 },
      { picture: picture("b"), start: 100, duration: 20 },
      { picture: picture("c"), start: 120, duration: 80 },
    ],
    cycle: 200,
  };

  it.each([
    [0, "a"],
    [99, "a"],
    [100, "b"],
    [130, "c"],
    [1000, "a"],
    [1110, "b"],
  ])("shows at %i ms the frame %s", (ms, name) => expect((frameAt(gif, ms) as unknown as { name: string }).name).toBe(name));

  it("counts two frames or more as animated", () => {
    expect(isAnimated(gif)).toBe(true);
    expect(isAnimated({ ...gif, frames: gif.frames.slice(0, 1), cycle: 0 })).toBe(false);
    expect(isAnimated(undefined)).toBe(false);
  });

  it("asks the loader once per url and leaves out what is not a data URI", async () => {
    const asked: string[] = [];
    const loader = async (url: string) => {
      asked.push(url);
      return url === "bad" ? "https://example.invalid/x.png" : Promise.reject(new Error("falhou"));
    };
    const first = await loadChatImages(["bad", "gone", "bad", ""], loader);
    const again = await loadChatImages(["bad", "gone"], loader);
    expect(first.size).toBe(0);
    expect(again.size).toBe(0);
    expect(asked).toEqual(["bad", "gone"]);
  });
});

describe("font texts", () => {
  it.each([
    ["italic 700 56px 'Oswald Variable'", "Oswald Variable"],
    ['600 32px "DejaVu Sans", sans-serif', "DejaVu Sans"],
    ["12.5px usr-abc", "usr-abc"],
  ])("%s names %s", (font, family) => expect(fontFamilyOf(font)).toBe(family));
});
