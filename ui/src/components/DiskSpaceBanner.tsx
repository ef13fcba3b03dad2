import { HardDrive, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { keepDismissed } from "../domains/disk/model";
import { useDiskStatus } from "../domains/disk/hooks";
import { formatGb } from "../lib/format";

/** The amber low-disk warning; closed by the user, it returns with the next low-disk episode. */
export function DiskSpaceBanner() {
  const { t } = useTranslation();
  const status = useDiskStatus();
  const [dismissed, setDismissed] = useState(false);
  const [seen, setSeen] = useState(status);
  if (seen !== status) {
    // Adjusting state while rendering: the status changed, so re-judge the dismissal now.
    setSeen(status);
    setDismissed(keepDismissed(dismissed, status));
  }
  if (!status?.low || dismissed) return null;
  return (
    <div className="disk-banner" role="alert" data-testid="disk-banner">
      <HardDrive size={18} aria-hidden="true" />
      <div className="disk-banner-text">
        <strong>{t("disk.low.title")}</strong>
        <span>{t("disk.low.description", { free: formatGb(status.freeBytes) })}</span>
      </div>
      <button
        type="button"
        className="icon-button"
        aria-label={t("disk.low.close")}
        title={t("disk.low.close")}
        onClick={() => setDismissed(true)}
      >
        <X size={16} />
      </button>
    </div>
  );
}
