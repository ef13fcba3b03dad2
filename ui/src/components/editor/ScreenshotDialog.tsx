// "Capturar imagem": the player's frame at the video's own size, or the
// composed output frame at the output size, saved as a PNG.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invoke } from "../../core/bridge";
import { dialogs } from "../../core/shell";
import { screenshotFileName } from "../../domains/player/model";
import { Modal } from "../Modal";

export interface ScreenshotDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  outputName: string;
  /** Draws the chosen picture on a new canvas; null when nothing can be drawn. */
  draw(kind: "player" | "preview", options: { assets: boolean; caption: boolean }): HTMLCanvasElement | null;
}

const pngOf = (canvas: HTMLCanvasElement): Promise<Blob | null> =>
  new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => resolve(blob), "image/png");
    } catch (error) {
      reject(error);
    }
  });

/** Saves the canvas through the save dialog; answers the path, null when the user cancelled. */
export async function savePng(canvas: HTMLCanvasElement, name: string): Promise<string | null> {
  const blob = await pngOf(canvas);
  if (!blob) throw new Error("empty frame");
  const path = await dialogs.save({ defaultPath: screenshotFileName(name), filters: [{ name: "PNG", extensions: ["png"] }] });
  if (!path) return null;
  await invoke<void>("save_file_bytes", { path, bytes: Array.from(new Uint8Array(await blob.arrayBuffer())) });
  return path;
}

export function ScreenshotDialog({ open, onOpenChange, outputName, draw }: ScreenshotDialogProps) {
  const { t } = useTranslation();
  const [kind, setKind] = useState<"player" | "preview">("preview");
  const [assets, setAssets] = useState(true);
  const [caption, setCaption] = useState(true);
  const save = async () => {
    try {
      const canvas = draw(kind, { assets, caption });
      if (!canvas) throw new Error("nothing to draw");
      const path = await savePng(canvas, outputName);
      if (path === null) return;
      toast.success(t("editor.screenshot.saved"), { description: path });
      onOpenChange(false);
    } catch (error) {
      console.error("[editor] screenshot failed", error);
      toast.error(t("editor.screenshot.failed"));
    }
  };
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("editor.screenshot.title")} className="modal-narrow" testId="screenshot-dialog">
      <div className="choice-list">
        {(["preview", "player"] as const).map((option) => (
          <label key={option} className="editor-check">
            <input type="radio" name="screenshot-kind" checked={kind === option} onChange={() => setKind(option)} />
            {t(`editor.screenshot.${option}`)}
          </label>
        ))}
      </div>
      {kind === "preview" && (
        <>
          <label className="editor-check small">
            <input type="checkbox" checked={assets} onChange={(event) => setAssets(event.currentTarget.checked)} />
            {t("editor.screenshot.includeAssets")}
          </label>
          <label className="editor-check small">
            <input type="checkbox" checked={caption} onChange={(event) => setCaption(event.currentTarget.checked)} />
            {t("editor.screenshot.includeCaption")}
          </label>
        </>
      )}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("editor.screenshot.cancel")}
        </button>
        <button type="button" className="button button-primary" onClick={() => void save()} data-testid="screenshot-save">
          {t("editor.screenshot.save")}
        </button>
      </div>
    </Modal>
  );
}
