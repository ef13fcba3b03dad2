import { CircleAlert, CircleCheck, Download, Loader2, Monitor, Moon, Sun } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { activeLanguage, switchLanguage } from "../../i18n";
import { useTheme } from "../../domains/theme/hooks";
import { nextTheme, type Theme } from "../../domains/theme/model";
import { useReleaseNotes, useUpdater } from "../../domains/updater/hooks";
import { downloadPercent, gateMode, gateShown, pickNotes, type UpdaterStatus } from "../../domains/updater/model";
import { startDragOnPress } from "../../domains/window/hooks";
import { BrandBanner } from "../BrandBanner";
import { ProgressBar } from "../ProgressBar";
import { WindowControls } from "../WindowControls";
import { ReleaseNotesBox } from "./ReleaseNotesBox";

/** Replaces the page with the forced-update screen while the start-up check demands an update. */
export function UpdateGate({ children }: { children?: ReactNode }) {
  const { snapshot } = useUpdater();
  if (!gateShown(snapshot)) return <>{children}</>;
  return <UpdateScreen snapshot={snapshot} />;
}

const TITLES = {
  ready: ["updateGate.readyTitle", "updateGate.readyDescription"],
  error: ["updateGate.errorTitle", "updateGate.errorDescription"],
  downloading: ["updateGate.downloadingTitle", "updateGate.downloadingDescription"],
  required: ["updateGate.title", "updateGate.description"],
} as const;

const THEME_ICONS: Record<Theme, ReactNode> = {
  light: <Sun size={14} aria-hidden="true" />,
  dark: <Moon size={14} aria-hidden="true" />,
  system: <Monitor size={14} aria-hidden="true" />,
};

function UpdateScreen({ snapshot }: { snapshot: UpdaterStatus }) {
  const { t, i18n } = useTranslation();
  const { install, dismissLaunchBlock } = useUpdater();
  const { theme, setTheme } = useTheme();
  const notes = useReleaseNotes();
  const [starting, setStarting] = useState(false);
  const mode = gateMode(snapshot);
  const [titleKey, descriptionKey] = TITLES[mode];
  const description = mode === "error" && snapshot.error ? snapshot.error : t(descriptionKey);
  const percent = downloadPercent(snapshot);
  const notesText = pickNotes(notes, snapshot.availableVersion, i18n.language ?? "");
  const language = activeLanguage(i18n);

  const runInstall = () => {
    setStarting(true);
    install()
      .catch((error: unknown) => console.error("update install failed", error))
      .finally(() => setStarting(false));
  };

  return (
    <div className="update-gate" data-testid="update-gate" data-mode={mode}>
      <header className="title-bar" onMouseDown={startDragOnPress}>
        <BrandBanner />
        <div className="title-bar-space" />
        <WindowControls />
      </header>
      <div className="update-gate-body">
        <div className={`update-gate-icon update-gate-icon-${mode}`} aria-hidden="true">
          {mode === "ready" ? <CircleCheck size={56} /> : mode === "error" ? <CircleAlert size={56} /> : <Download size={56} />}
        </div>
        <div className="update-gate-column">
          <h1 className="update-gate-title">{t(titleKey)}</h1>
          <p className="update-gate-description">{description}</p>

          <dl className="version-box">
            <div>
              <dt>{t("updateGate.currentVersion")}</dt>
              <dd>v{snapshot.currentVersion}</dd>
            </div>
            {snapshot.availableVersion && (
              <div>
                <dt>{t("updateGate.newVersion")}</dt>
                <dd>v{snapshot.availableVersion}</dd>
              </div>
            )}
          </dl>

          {notesText !== "" && <ReleaseNotesBox text={notesText} />}

          {mode === "downloading" && (
            <div className="update-progress">
              <div className="update-progress-line">
                <span>{t("updateGate.progress")}</span>
                {percent !== null && <span>{percent}%</span>}
              </div>
              <ProgressBar percent={percent} label={t("updateGate.progress")} />
            </div>
          )}

          <div className="update-gate-actions">
            {mode === "ready" && <p className="update-restarting">{t("updateGate.restarting")}</p>}
            {mode === "error" && (
              <button type="button" className="button button-primary" onClick={runInstall} disabled={starting}>
                {t("updateGate.retry")}
              </button>
            )}
            {mode === "downloading" && (
              <button type="button" className="button button-primary" disabled>
                <Loader2 className="spin" size={16} aria-hidden="true" />
                {t("updateGate.downloading")}
              </button>
            )}
            {mode === "required" && (
              <button type="button" className="button button-primary" onClick={runInstall} disabled={starting}>
                {starting ? t("updateGate.starting") : t("updateGate.updateNow")}
              </button>
            )}
            {mode === "error" && (
              <button
                type="button"
                className="link-button"
                onClick={() =>
                  dismissLaunchBlock().catch((error: unknown) => console.error("updater_dismiss_launch_block failed", error))
                }
              >
                {t("updateGate.skip")}
              </button>
            )}
          </div>

          <div className="update-gate-toggles">
            <button type="button" className="link-button" onClick={() => void switchLanguage()}>
              {t(`languages.${language}`)}
            </button>
            <span aria-hidden="true">·</span>
            <button type="button" className="link-button" onClick={() => setTheme(nextTheme(theme))}>
              {THEME_ICONS[theme]}
              {t(`theme.${theme}`)}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
