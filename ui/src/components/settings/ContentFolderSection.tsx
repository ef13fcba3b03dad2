// "Pasta de conteúdo": where new downloads, recordings and edits go. Moving
// it changes only the setting; the old files stay where they are.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { dialogs } from "../../core/shell";
import { useContentPath } from "../../domains/storage/hooks";
import { Modal } from "../Modal";
import { SettingsRow, SettingsSection } from "./parts";

export function ContentFolderSection({ busy }: { busy: boolean }) {
  const { t } = useTranslation();
  const { path, defaultPath, isDefault, setPath, open } = useContentPath();
  const [chosen, setChosen] = useState<string | null>(null);
  const [switching, setSwitching] = useState(false);
  const busyText = t("settings.system.contentFolder.busy");

  const pick = async () => {
    try {
      const picked = await dialogs.open({ directory: true, title: t("settings.system.contentFolder.pickerTitle") });
      if (typeof picked !== "string" || picked.trim() === "" || picked === path) return;
      setChosen(picked);
    } catch (error) {
      toast.error(String(error));
    }
  };

  const confirm = async () => {
    if (chosen === null) return;
    setSwitching(true);
    try {
      await setPath(chosen);
      setChosen(null);
      toast.success(t("settings.system.contentFolder.changed"));
    } catch (error) {
      toast.error(t("settings.system.contentFolder.changeFailed"), { description: String(error) });
    } finally {
      setSwitching(false);
    }
  };

  const restoreBlocked = busy || isDefault || defaultPath === null;
  return (
    <SettingsSection
      title={t("settings.system.contentFolder.title")}
      testId="content-folder-section"
      footer={busy ? <p className="muted small warn" data-testid="content-folder-busy">{busyText}</p> : undefined}
    >
      <SettingsRow label={t("settings.system.contentFolder.location")} hint={<span className="path-text" data-testid="content-path">{path ?? "…"}</span>}>
        <button
          type="button"
          className="button"
          disabled={path === null}
          onClick={() => void open().catch((error: unknown) => toast.error(String(error)))}
        >
          {t("settings.system.contentFolder.open")}
        </button>
        <button type="button" className="button" disabled={busy} title={busy ? busyText : undefined} onClick={() => void pick()}>
          {t("settings.system.contentFolder.change")}
        </button>
        <button
          type="button"
          className="button"
          disabled={restoreBlocked}
          title={busy ? busyText : isDefault ? t("settings.system.contentFolder.alreadyDefault") : undefined}
          onClick={() => defaultPath !== null && setChosen(defaultPath)}
        >
          {t("settings.system.contentFolder.restore")}
        </button>
      </SettingsRow>
      <Modal
        open={chosen !== null}
        onOpenChange={(next) => {
          if (!next && !switching) setChosen(null);
        }}
        title={t("settings.system.contentFolder.confirmTitle")}
        description={t("settings.system.contentFolder.confirmDescription")}
        className="modal-narrow"
        testId="content-path-confirm"
      >
        <p className="path-text confirm-path" data-testid="confirm-path">
          {chosen}
        </p>
        <div className="modal-actions">
          <button type="button" className="button" disabled={switching} onClick={() => setChosen(null)}>
            {t("settings.system.contentFolder.cancel")}
          </button>
          <button type="button" className="button button-primary" disabled={switching} onClick={() => void confirm()}>
            {switching ? t("settings.system.contentFolder.wait") : t("settings.system.contentFolder.confirm")}
          </button>
        </div>
      </Modal>
    </SettingsSection>
  );
}
