import { Clapperboard, Copy, Download, Minus, Power, Radio, Square, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow } from "../core/shell";
import { useCurrentWindow } from "../domains/window/hooks";
import { BrandBanner } from "./BrandBanner";
import { Modal } from "./Modal";

const logFailure = (operation: string) => (error: unknown) => console.error(`${operation} failed`, error);

/** Minimise, maximise/restore and close of the window that shows them; closing asks first. */
export function WindowControls() {
  const { t } = useTranslation();
  const { ready, maximized } = useCurrentWindow();
  const [confirming, setConfirming] = useState(false);
  const maximizeLabel = maximized ? t("window.restore") : t("window.maximize");

  return (
    <div className="window-controls" data-no-drag>
      <button
        type="button"
        className="window-button"
        aria-label={t("window.minimize")}
        title={t("window.minimize")}
        disabled={!ready}
        onClick={() => currentWindow.minimize().catch(logFailure("window|minimize"))}
      >
        <Minus size={16} />
      </button>
      <button
        type="button"
        className="window-button"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        data-maximized={String(maximized)}
        disabled={!ready}
        onClick={() => currentWindow.toggleMaximize().catch(logFailure("window|toggle_maximize"))}
      >
        {maximized ? <Copy size={14} /> : <Square size={14} />}
      </button>
      <button
        type="button"
        className="window-button window-close"
        aria-label={t("window.close")}
        title={t("window.close")}
        disabled={!ready}
        onClick={() => setConfirming(true)}
      >
        <X size={16} />
      </button>
      <CloseConfirmDialog open={confirming} onOpenChange={setConfirming} />
    </div>
  );
}

function CloseConfirmDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const rows = [
    { icon: <Download size={16} />, text: t("closeApp.downloads") },
    { icon: <Radio size={16} />, text: t("closeApp.recordings") },
    { icon: <Clapperboard size={16} />, text: t("closeApp.edits") },
  ];
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      header={<BrandBanner icon={<Power size={28} />} />}
      title={t("closeApp.title")}
      description={t("closeApp.description")}
      className="modal-narrow"
      testId="close-confirm"
    >
      <h3 className="section-heading">{t("closeApp.listTitle")}</h3>
      <ul className="close-list">
        {rows.map((row) => (
          <li key={row.text}>
            {row.icon}
            {row.text}
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("closeApp.cancel")}
        </button>
        <button
          type="button"
          className="button button-danger"
          onClick={() => {
            onOpenChange(false);
            currentWindow.close().catch(logFailure("window|close"));
          }}
        >
          {t("closeApp.confirm")}
        </button>
      </div>
    </Modal>
  );
}
