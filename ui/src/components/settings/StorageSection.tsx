// "Armazenamento": how much the program takes and the drive has free, and the
// two ways of deleting content. Both refuse while jobs run.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { LibraryItem } from "../../domains/library/model";
import { clearAllContent, useStorageStats } from "../../domains/storage/hooks";
import { usedShare } from "../../domains/storage/model";
import { formatGb } from "../../lib/format";
import { Modal } from "../Modal";
import { ProgressBar } from "../ProgressBar";
import { SettingsRow, SettingsSection } from "./parts";
import { SelectiveDeleteDialog } from "./SelectiveDeleteDialog";

function ClearAllDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const [running, setRunning] = useState(false);
  const run = async () => {
    setRunning(true);
    try {
      await clearAllContent();
      onOpenChange(false);
      toast.success(t("settings.clearContent.done"));
    } catch (error) {
      toast.error(t("settings.clearContent.allFailed"), { description: String(error) });
    } finally {
      setRunning(false);
    }
  };
  return (
    <Modal
      open={open}
      onOpenChange={(next) => !running && onOpenChange(next)}
      title={t("settings.clearContent.confirmTitle")}
      description={t("settings.clearContent.confirmDescription")}
      className="modal-narrow"
      testId="clear-all-confirm"
    >
      <div className="modal-actions">
        <button type="button" className="button" disabled={running} onClick={() => onOpenChange(false)}>
          {t("settings.clearContent.cancel")}
        </button>
        <button type="button" className="button button-danger" disabled={running} onClick={() => void run()}>
          {running ? t("settings.clearContent.wait") : t("settings.clearContent.confirm")}
        </button>
      </div>
    </Modal>
  );
}

export function StorageSection({ items, busy }: { items: readonly LibraryItem[]; busy: boolean }) {
  const { t } = useTranslation();
  const { usedBytes, totalBytes, freeBytes } = useStorageStats();
  const [clearing, setClearing] = useState(false);
  const [choosing, setChoosing] = useState(false);
  const share = usedShare(usedBytes, totalBytes);

  return (
    <SettingsSection title={t("settings.system.storage")} testId="storage-section">
      <div className="settings-row storage-figures">
        <div className="settings-row-label">
          <span>{t("settings.system.storageUsed")}</span>
          <strong data-testid="storage-used">
            {formatGb(usedBytes)}
            {share !== null && ` (${share}%)`}
          </strong>
          <ProgressBar percent={share ?? 0} label={t("settings.system.storageUsed")} />
          <span className="muted small">
            {t("settings.system.storageFree")}:{" "}
            <span data-testid="storage-free">
              {formatGb(freeBytes)}
              {totalBytes > 0 && ` / ${formatGb(totalBytes)}`}
            </span>
          </span>
        </div>
      </div>
      {busy && (
        <p className="settings-row warn small" data-testid="clear-busy">
          {t("settings.clearContent.busy")}
        </p>
      )}
      <SettingsRow label={t("settings.clearContent.allTitle")} hint={t("settings.clearContent.allDescription")}>
        <button type="button" className="button button-danger" disabled={usedBytes === 0 || busy} onClick={() => setClearing(true)}>
          {t("settings.clearContent.allButton")}
        </button>
      </SettingsRow>
      <SettingsRow label={t("settings.clearContent.specificTitle")} hint={t("settings.clearContent.specificDescription")}>
        <button type="button" className="button" disabled={busy} onClick={() => setChoosing(true)}>
          {t("settings.clearContent.choose")}
        </button>
      </SettingsRow>
      <ClearAllDialog open={clearing} onOpenChange={setClearing} />
      <SelectiveDeleteDialog open={choosing} onOpenChange={setChoosing} items={items} busy={busy} />
    </SettingsSection>
  );
}
