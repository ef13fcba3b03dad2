// The device-code sign-in: start it, show the code while the browser asks the
// user to confirm, and offer a new try after a refusal, an expired code or an
// error. Signing in ends when "auth://state-changed" brings signedIn. A start
// that the core refuses (the service unreachable or answering an error) shows
// as the error state with its Portuguese text, so the user sees it and can retry;
// the core's own text goes to the console.
import { LogIn } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../domains/auth/hooks";
import type { AuthFlow } from "../../domains/auth/model";

type FailedStatus = "denied" | "expired" | "error";

const failedStatus = (flow: AuthFlow | null): FailedStatus | null =>
  flow?.status === "denied" || flow?.status === "expired" || flow?.status === "error" ? flow.status : null;

export function SignInPanel() {
  const { t } = useTranslation();
  const { snapshot, login, cancelLogin } = useAuth();
  const [starting, setStarting] = useState(false);
  const [startFailed, setStartFailed] = useState(false);
  const flow = snapshot.flow;

  const start = async () => {
    setStarting(true);
    setStartFailed(false);
    try {
      await login();
    } catch (error) {
      console.error("login failed", error);
      setStartFailed(true);
    } finally {
      setStarting(false);
    }
  };

  const retry = async () => {
    await cancelLogin().catch(() => {
      // the old flow may already be gone
    });
    await start();
  };

  if (flow?.status === "pending") {
    return (
      <div className="sign-in-panel" data-testid="sign-in-panel" data-state="pending">
        <h3>{t("authGate.login.pendingTitle")}</h3>
        <p className="muted">{t("authGate.login.pendingDescription")}</p>
        {flow.userCode && (
          <div className="sign-in-code-box">
            <span className="muted small">{t("authGate.login.code")}</span>
            <code className="sign-in-code" data-testid="sign-in-code">
              {flow.userCode}
            </code>
            {flow.verificationUri && <span className="muted small sign-in-uri">{flow.verificationUri}</span>}
          </div>
        )}
        <button type="button" className="button" onClick={() => void cancelLogin().catch(() => {})}>
          {t("authGate.login.cancel")}
        </button>
      </div>
    );
  }

  const failed = startFailed ? "error" : failedStatus(flow);
  if (failed) {
    const flowError = startFailed ? null : flow?.error;
    const description =
      failed === "error" ? flowError || t("authGate.login.errorDescription") : t(`authGate.login.${failed}Description`);
    return (
      <div className="sign-in-panel" data-testid="sign-in-panel" data-state={failed}>
        <div className="sign-in-failure" role="alert">
          <strong>{t(`authGate.login.${failed}Title`)}</strong>
          <p>{description}</p>
        </div>
        <button type="button" className="button button-primary" disabled={starting} onClick={() => void retry()}>
          {starting ? t("authGate.login.opening") : t("authGate.login.retry")}
        </button>
      </div>
    );
  }

  return (
    <div className="sign-in-panel" data-testid="sign-in-panel" data-state="idle">
      <h3>{t("authGate.login.title")}</h3>
      <p className="muted">{t("authGate.login.description")}</p>
      <button type="button" className="button button-primary" disabled={starting} onClick={() => void start()}>
        <LogIn size={16} aria-hidden="true" />
        {starting ? t("authGate.login.opening") : t("authGate.login.connect")}
      </button>
    </div>
  );
}
