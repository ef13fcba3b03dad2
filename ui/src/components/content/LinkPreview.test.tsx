import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";

// Inside the shell the page is not served over a web scheme.
vi.mock("../../domains/content/preview", async (original) => ({
  ...(await original<typeof import("../../domains/content/preview")>()),
  servedOverWeb: () => false,
}));

let page: Rendered | undefined;
freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

async function mountPreview(videoId: string) {
  const { render, settle } = await import("../../testing/render");
  const { LinkPreview } = await import("./LinkPreview");
  const { useState } = await import("react");
  const handleRef: { current: import("../../domains/content/preview").PreviewHandle | null } = { current: null };
  const control: { setId?: (id: string | null) => void } = {};
  function Host() {
    const [id, setId] = useState<string | null>(videoId);
    control.setId = setId;
    return <LinkPreview source={id ? { kind: "youtube", videoId: id } : null} handleRef={handleRef} hasUrl={id !== null} url="" unavailableHint="" />;
  }
  page = await render(<Host />);
  return { handleRef, setId: (id: string | null) => settle(() => control.setId!(id)), settle };
}

const frames = () => [...document.querySelectorAll<HTMLIFrameElement>("[data-testid=youtube-wrapper]")];

it("embeds the embed server's wrapper page, reads its ticks, seeks by message and rebuilds for another video", async () => {
  installStandInCore({ state: { embedPort: 4321 } });
  const { handleRef, setId, settle } = await mountPreview("dQw4w9WgXcQ");
  expect(frames().map((frame) => frame.src)).toEqual(["http://127.0.0.1:4321/youtube-wrapper?v=dQw4w9WgXcQ"]);
  expect(frames()[0]!.allow).toBe("autoplay; fullscreen; encrypted-media; picture-in-picture");
  const first = frames()[0]!;
  expect(handleRef.current?.getDuration()).toBeNull();

  await settle(() => {
    window.dispatchEvent(new MessageEvent("message", { data: { source: "quorvanto-yt", type: "tick", time: 12.5, duration: 300 }, source: first.contentWindow }));
    // Messages of other frames, and broken values, change nothing.
    window.dispatchEvent(new MessageEvent("message", { data: { source: "quorvanto-yt", type: "tick", time: 99, duration: 99 } }));
  });
  expect(handleRef.current?.getCurrentTime()).toBe(12.5);
  expect(handleRef.current?.getDuration()).toBe(300);
  const posted = vi.spyOn(first.contentWindow!, "postMessage");
  handleRef.current!.seekTo(42);
  expect(posted).toHaveBeenCalledWith({ source: "quorvanto", type: "seek", value: 42 }, "*");

  await setId("abcdefghijk");
  expect(frames().map((frame) => frame.src)).toEqual(["http://127.0.0.1:4321/youtube-wrapper?v=abcdefghijk"]);
  expect(first.isConnected).toBe(false);
  expect(handleRef.current?.getCurrentTime()).toBeNull();
  await setId(null);
  expect(frames()).toEqual([]);
  expect(handleRef.current).toBeNull();
});

it("shows nothing without an embed server, and the tutorial falls back to its own address", async () => {
  installStandInCore({ state: { embedPort: null } });
  await mountPreview("dQw4w9WgXcQ");
  expect(frames()).toEqual([]);
  page!.unmount();
  const { render } = await import("../../testing/render");
  const { YouTubeEmbed } = await import("./LinkPreview");
  page = await render(<YouTubeEmbed embedUrl="https://www.youtube-nocookie.com/embed/x" videoId="x" title="t" />);
  expect(document.querySelector("iframe")?.src).toBe("https://www.youtube-nocookie.com/embed/x");
});

it("gives the tutorial the wrapper with the privacy flag when the server runs", async () => {
  installStandInCore({ state: { embedPort: 9000 } });
  const { render } = await import("../../testing/render");
  const { YouTubeEmbed } = await import("./LinkPreview");
  page = await render(<YouTubeEmbed embedUrl="https://www.youtube-nocookie.com/embed/x" videoId="x" title="t" />);
  expect(document.querySelector("iframe")?.src).toBe("http://127.0.0.1:9000/youtube-wrapper?v=x&nocookie=1");
});
