import { useState } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { useCaptionEditor, type CaptionEditorInput } from "./useCaptionEditor";

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.useRealTimers();
});

const TRANSCRIPT = {
  language: "pt",
  durationSeconds: 12,
  segments: [{ start: 0, end: 12, text: "a b", words: [{ start: 0, end: 1, text: "a" }, { start: 10, end: 11, text: "b" }] }],
};

async function mount(input: CaptionEditorInput) {
  const seen: { current?: ReturnType<typeof useCaptionEditor>; input: CaptionEditorInput; refresh?: () => void } = { input };
  function Probe() {
    const [, setTick] = useState(0);
    seen.refresh = () => setTick((n) => n + 1);
    seen.current = useCaptionEditor(seen.input);
    return null;
  }
  page = await render(<Probe />);
  return {
    seen,
    rerender: async (over: Partial<CaptionEditorInput>) => {
      seen.input = { ...seen.input, ...over };
      await settle(() => seen.refresh!());
    },
  };
}

it("loads the remembered style (2 words stay 3) and remembers later changes without fontSize", async () => {
  const standIn = installStandInCore({ state: { captionPrefs: { model: null, style: { wordsPerChunk: 2, captionColor: "#ff0000" } } } });
  const { seen } = await mount({ transcript: TRANSCRIPT, width: 1080, height: 1920, currentTime: 0 });
  await vi.waitFor(() => expect(seen.current!.style.captionColor).toBe("#ff0000"));
  expect(seen.current!.style.wordsPerChunk).toBe(3);
  await settle(() => seen.current!.setStyle({ wordsPerChunk: 4 }));
  await vi.waitFor(() => expect(standIn.state.captionPrefs.style).toMatchObject({ wordsPerChunk: 4, captionColor: "#ff0000" }), { timeout: 2000 });
  expect(standIn.state.captionPrefs.style).not.toHaveProperty("fontSize");
});

it("a drag at 10 s moves the 8 s key in one undo step; a design is one undo step with its own words per chunk", async () => {
  installStandInCore();
  const { seen, rerender } = await mount({ transcript: TRANSCRIPT, width: 1080, height: 1920, currentTime: 8 });
  await settle(() => seen.current!.addScene());
  await rerender({ currentTime: 10 });
  expect(seen.current!.shown?.cue.words[0]?.text).toBe("b");
  await settle(() => seen.current!.dragStart());
  await settle(() => seen.current!.dragMove(0.3, 0.4));
  await settle(() => seen.current!.dragMove(0.2, 0.1));
  seen.current!.dragEnd();
  expect(seen.current!.keys.map((k) => [k.time, k.x, k.y])).toEqual([
    [0, 0.5, 0.85],
    [8, 0.2, 0.1],
  ]);
  await settle(() => seen.current!.undo());
  expect(seen.current!.keys[1]).toMatchObject({ x: 0.5, y: 0.85 });

  await settle(() =>
    seen.current!.applyDesign({ id: "d", name: "D", createdAt: "", style: { wordsPerChunk: 2, captionColor: "#00ff00", position: { x: 0.1, y: 0.2 } } }),
  );
  expect(seen.current!.style.wordsPerChunk).toBe(2);
  expect(seen.current!.keys[0]).toMatchObject({ time: 0, x: 0.1, y: 0.2 });
  await settle(() => seen.current!.undo());
  expect(seen.current!.style.wordsPerChunk).toBe(3);
  expect(seen.current!.style.captionColor).toBe("#ffffff");
  expect(seen.current!.keys[0]).toMatchObject({ x: 0.5, y: 0.85 });

  const job = seen.current!.buildJob();
  expect(job?.keyframes).toEqual([
    { time: 0, x: 0.5, y: 0.85 },
    { time: 8, x: 0.5, y: 0.85 },
  ]);
  await rerender({ resetKey: "other" });
  expect(seen.current!.keys).toHaveLength(1);
  expect(seen.current!.canUndo).toBe(false);
});
