// "Adicionar": saves a picked picture as a media asset, or as an overlay, and
// hands the saved record back so the card chooses it. A failed save is told
// here and chooses nothing.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import { readFileBase64, splitFileName } from "../../core/fileData";
import { overlayCommands, type SavedOverlay } from "../../domains/editor/presets";
import { assetCommands, type SavedAsset } from "../../domains/automations/savedSources";
import { Modal } from "../Modal";

export type UploadTarget = "asset" | "overlayAsset";

const ACCEPT = "image/png,image/jpeg,image/webp,image/gif";

/** The picture's size in pixels; unknown (null) when it cannot be decoded here. */
async function pictureSize(file: Blob): Promise<{ width: number | null; height: number | null }> {
  try {
    const bitmap = await createImageBitmap(file);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return { width: null, height: null };
  }
}

export async function uploadPicture(target: UploadTarget, file: File, name: string): Promise<SavedAsset | SavedOverlay> {
  const { ext } = splitFileName(file.name);
  const base64Data = await readFileBase64(file);
  if (target === "overlayAsset") return overlayCommands.save(name, ext, base64Data);
  const { width, height } = await pictureSize(file);
  return assetCommands.save({ name, ext, kind: ext === "gif" ? "gif" : "image", width, height, base64Data });
}

export function AssetUploadDialog({ target, title, onSaved, onClose }: {
  target: UploadTarget;
  title: string;
  onSaved(saved: SavedAsset | SavedOverlay): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const [file, setFile] = useState<File | null>(null);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!file) return;
    const url = URL.createObjectURL(file);
    setPreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);
  const save = async () => {
    if (!file) return;
    setBusy(true);
    try {
      const saved = await uploadPicture(target, file, name.trim());
      onSaved(saved);
      onClose();
    } catch (error) {
      toast.error(t("automations.upload.failed", { reason: errorText(error) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open onOpenChange={(next) => !next && onClose()} title={title} testId="automation-upload">
      <div className="automation-upload">
        <button type="button" className="button" onClick={() => input.current?.click()}>
          {file ? t("automations.upload.another") : t("automations.upload.pick")}
        </button>
        <input
          ref={input}
          type="file"
          accept={ACCEPT}
          hidden
          data-testid="automation-upload-file"
          onChange={(event) => {
            const picked = event.currentTarget.files?.[0] ?? null;
            event.currentTarget.value = "";
            if (!picked) return;
            setFile(picked);
            setName(splitFileName(picked.name).name);
          }}
        />
        {preview && <img className="automation-upload-preview" src={preview} alt="" />}
        <label className="automation-field">
          <span>{t("automations.upload.name")}</span>
          <input className="input" value={name} disabled={!file} onChange={(event) => setName(event.target.value)} />
        </label>
      </div>
      <div className="modal-actions">
        <button type="button" className="button" onClick={onClose}>
          {t("automations.upload.cancel")}
        </button>
        <button type="button" className="button button-primary" disabled={!file || name.trim() === "" || busy} onClick={() => void save()}>
          {t("automations.upload.save")}
        </button>
      </div>
    </Modal>
  );
}
