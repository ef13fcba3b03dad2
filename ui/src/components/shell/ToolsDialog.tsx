import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { valueStore, useStore } from "../../core/store";
import { currentWindow } from "../../core/shell";
import { useDependencies } from "../../domains/dependencies/hooks";
import { progressAmount, stepLabel, toolRows, toolsMissing } from "../../domains/dependencies/model";
import { percentOf } from "../../lib/format";
import { Modal } from "../Modal";
import { ProgressBar } from "../ProgressBar";

// Once a complete status was seen the dialog never returns in this page.
const completeSeen = valueStore(false);

/** Blocks the page until ffmpeg (the pinned build), yt-dlp and deno are installed. */
export function ToolsDialog() {
  const { t } = useTranslation();
  const { status, progress, installing, error, install } = useDependencies();
  const complete = useStore(completeSeen);

  useEffect(() => {
    if (status !== null && !toolsMissing(status)) completeSeen.set(true);
  }, [status]);

  const open = !complete && status !== null && toolsMissing(status);
  const showProgress = installing && progress !== null;
  const amount = showProgress ? progressAmount(progress) : null;

  return (
    <Modal open={open} dismissible={false} title={t("dependencies.title")} testId="tools-dialog">
      <ul className="tool-list">
        {toolRows(status).map((row) => (
          <li key={row.key} className="tool-row" data-state={row.state}>
            <span className="tool-name">{t(`dependencies.tools.${row.key}`)}</span>
            <span className={`tool-state tool-state-${row.state}`}>{t(`dependencies.${row.state}`)}</span>
          </li>
        ))}
      </ul>
      <p className="modal-note">{t("dependencies.pinnedNote", { version: status?.ffmpegVersion ?? "" })}</p>
      {showProgress && (
        <div className="install-progress">
          <p className="install-line" data-testid="install-progress">
            {`${stepLabel(progress.step)} · ${t(`dependencies.phase.${progress.phase}`)}`}
            {amount !== null && ` ${amount}`}
          </p>
          <ProgressBar percent={progress.total > 0 ? percentOf(progress.downloaded, progress.total) : null} />
        </div>
      )}
      {error !== null && (
        <p className="error-text" role="alert">
          {error}
        </p>
      )}
      <div className="modal-actions modal-actions-column">
        <button
          type="button"
          className="button button-primary button-wide"
          disabled={installing}
          onClick={() => install().catch(() => {})}
        >
          {installing ? t("dependencies.installing") : t("dependencies.install")}
        </button>
        <button
          type="button"
          className="link-button"
          disabled={installing}
          onClick={() => currentWindow.close().catch((e: unknown) => console.error("window|close failed", e))}
        >
          {t("dependencies.quit")}
        </button>
      </div>
    </Modal>
  );
}
