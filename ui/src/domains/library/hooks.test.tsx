import { expect, it } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";
import type { LibraryItem } from "./model";

let page: Rendered | undefined;

freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

const item = (id: string, status: LibraryItem["status"]): LibraryItem => ({
  id,
  title: id,
  type: "download",
  status,
  date: "2024-05-01T00:00:00Z",
});

async function mountLibrary(onError?: (error: unknown) => void) {
  const { render } = await import("../../testing/render");
  const { useLibrary } = await import("./hooks");
  const seen: { current?: ReturnType<typeof useLibrary> } = {};
  function Probe() {
    seen.current = useLibrary(onError);
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("reads the list and the content folder, then follows every event; progress ends with processing", async () => {
  const standIn = installStandInCore({ state: { library: [item("a", "processing"), item("b", "queued")], contentPath: "/c" } });
  const errors: unknown[] = [];
  const seen = await mountLibrary((error) => errors.push(error));
  const { settle } = await import("../../testing/render");
  expect(seen.current!.items?.map((entry) => entry.id)).toEqual(["a", "b"]);
  expect(seen.current!.contentPath).toBe("/c");

  await settle(() => {
    standIn.fire("library://progress", { id: "a", progress: 10.5 });
    standIn.fire("library://recording-progress", { id: "a", elapsedSeconds: 3 });
    standIn.fire("library://error", { id: "b", title: "b", reason: "falhou" });
    standIn.fire("content-path://changed", "/outro");
  });
  expect(seen.current!.progress.get("a")?.progress).toBe(10.5);
  expect(seen.current!.recordingProgress.get("a")?.elapsedSeconds).toBe(3);
  expect(errors).toEqual([{ id: "b", title: "b", reason: "falhou" }]);
  expect(seen.current!.contentPath).toBe("/outro");

  await settle(() => standIn.fire("library://changed", [item("a", "complete"), item("b", "processing")]));
  expect(seen.current!.progress.size).toBe(0);
  expect(seen.current!.recordingProgress.size).toBe(0);
  page!.unmount();
  page = undefined;
  expect(standIn.listenerCount("library://changed")).toBe(0);
});

it("keeps a list event that lands while the first read is pending", async () => {
  const standIn = installStandInCore({ state: { library: [item("old", "complete")] }, hold: ["get_library"] });
  const seen = await mountLibrary();
  const { settle } = await import("../../testing/render");
  expect(seen.current!.items).toBeNull();
  await settle(() => standIn.fire("library://changed", [item("new", "complete")]));
  await settle(() => standIn.release("get_library"));
  expect(seen.current!.items?.map((entry) => entry.id)).toEqual(["new"]);
});

it("sends absent optional arguments as null", async () => {
  const standIn = installStandInCore({
    answers: { start_download: "id-1", start_recording: "id-2", start_editor: "id-3", extract_live_clip: "id-4" },
  });
  const seen = await mountLibrary();
  await seen.current!.startDownload("https://x", "t");
  await seen.current!.startRecording("https://y", "r", null, undefined, ["twitch:a"], 720, { end: "p1" });
  await seen.current!.startEditor("e", "job/v.mp4", []);
  await seen.current!.extractLiveClip("rec", "clip", 1, 5);
  const args = Object.fromEntries(standIn.log.filter((entry) => entry.kind === "invoke").map((entry) => [entry.name, entry.args]));
  expect(args.start_download).toEqual({ url: "https://x", title: "t", cutStart: null, cutEnd: null, maxHeight: null, chatChannels: null, automationId: null });
  expect(args.start_recording).toEqual({
    url: "https://y",
    title: "r",
    clipChannels: null,
    markChannels: null,
    chatChannels: ["twitch:a"],
    maxHeight: 720,
    extractAutomationId: null,
    endAutomationId: "p1",
  });
  expect(args.start_editor).toEqual({
    title: "e",
    sourceRel: "job/v.mp4",
    keyframes: [],
    assets: [],
    audios: [],
    audioRanges: [],
    audioMasterVolume: 1,
    preserveOriginal: false,
    captionRecipe: null,
    chatPending: false,
    chatChannels: [],
  });
  expect(args.extract_live_clip).toEqual({ payload: { recordingId: "rec", title: "clip", startSeconds: 1, endSeconds: 5, targetDuration: null } });
});

it("shares one list among all its readers: read once, one listener, the same items", async () => {
  const standIn = installStandInCore({ state: { library: [item("a", "complete")] } });
  const { render, settle } = await import("../../testing/render");
  const { useLibrary } = await import("./hooks");
  const seen: (LibraryItem[] | null)[][] = [[], [], []];
  function Reader({ index }: { index: number }) {
    seen[index]!.push(useLibrary().items);
    return null;
  }
  page = await render(
    <>
      <Reader index={0} />
      <Reader index={1} />
      <Reader index={2} />
    </>,
  );
  expect(standIn.invoked().filter((name) => name === "get_library")).toHaveLength(1);
  expect(standIn.listenerCount("library://changed")).toBe(1);
  await settle(() => standIn.fire("library://changed", [item("b", "complete")]));
  const last = seen.map((renders) => renders[renders.length - 1]);
  expect(last[0]?.map((entry) => entry.id)).toEqual(["b"]);
  expect(last[1]).toBe(last[0]);
  expect(last[2]).toBe(last[0]);
});
