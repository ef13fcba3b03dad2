import { I18nextProvider } from "react-i18next";
import { afterEach, expect, it } from "vitest";
import { pictureLayer, type EditorAssetDraft } from "../../domains/editor/assets";
import { i18n } from "../../i18n";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { LayerDialog } from "./LayerDialog";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
});
afterEach(() => removeCore());

it("a picture is cropped by dragging its crop box: a corner moves two sides, the body stays inside, never under 8 px", async () => {
  installStandInCore();
  let live: EditorAssetDraft | null = null;
  const layer = pictureLayer("foto.png", "blob:foto", 2, 16 / 9, { startSeconds: 0, endSeconds: 1 });
  page = await render(
    <I18nextProvider i18n={i18n}>
      <LayerDialog layer={layer} onLive={(next) => void (live = next)} onConfirm={() => undefined} onClose={() => undefined} />
    </I18nextProvider>,
  );
  const frame = page.byTestId("crop-frame")!;
  frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 200, height: 100, right: 200, bottom: 100, x: 0, y: 0, toJSON: () => ({}) });
  const at = (type: string, target: Element, clientX: number, clientY: number) =>
    settle(() => target.dispatchEvent(new MouseEvent(type, { clientX, clientY, button: 0, bubbles: true, cancelable: true })));
  const crop = () => [live!.cropTop, live!.cropRight, live!.cropBottom, live!.cropLeft].map((v) => Number(v.toFixed(4)));

  await at("pointerdown", page.byTestId("crop-se")!, 200, 100);
  await at("pointermove", frame, 100, 60);
  await at("pointerup", frame, 100, 60);
  expect(crop()).toEqual([0, 0.5, 0.4, 0]);
  expect(page.byTestId("crop-box")!.style.right).toBe("50%");

  // The body keeps its size and stops at the picture's edges.
  await at("pointerdown", page.byTestId("crop-box")!, 50, 30);
  await at("pointermove", frame, 250, 130);
  await at("pointerup", frame, 250, 130);
  expect(crop()).toEqual([0.4, 0, 0, 0.5]);

  // A corner dragged past the opposite one leaves 8 px: 0.04 of 200 px, 0.08 of 100 px.
  await at("pointerdown", page.byTestId("crop-nw")!, 100, 40);
  await at("pointermove", frame, 300, 300);
  await at("pointerup", frame, 300, 300);
  expect(crop()).toEqual([0.92, 0, 0, 0.96]);

  // Without a held handle the pointer changes nothing.
  await at("pointermove", frame, 10, 10);
  expect(crop()).toEqual([0.92, 0, 0, 0.96]);
});
