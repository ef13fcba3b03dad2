import { useTranslation } from "react-i18next";
import { useAppVersion } from "../domains/app/hooks";
import { useBackendStatus } from "../domains/backend/hooks";

/** The program's version and whether the core is connected, at the foot of the main window. */
export function StatusBar() {
  const { t } = useTranslation();
  const version = useAppVersion();
  const backend = useBackendStatus();
  return (
    <footer className="status-bar">
      <span>
        {t("main.version")} <span data-testid="app-version">{version ?? t("app.pending")}</span>
      </span>
      <span aria-hidden="true">·</span>
      <span>
        {t("main.backend")}{" "}
        <span
          data-testid="backend-status"
          data-connected={String(backend.connected)}
          className={backend.connected ? "dot-ok" : "dot-off"}
        >
          {backend.connected ? t("backend.connected") : t("backend.disconnected")}
        </span>
      </span>
    </footer>
  );
}
