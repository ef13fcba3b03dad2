import { Home, LifeBuoy, RotateCcw } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../domains/auth/hooks";
import { StatusScreen } from "./StatusScreen";
import { SupportDialog } from "./support/SupportDialog";
import { openCommunity } from "./support/SupportForm";

export function ErrorPage({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  const { snapshot } = useAuth();
  const [asking, setAsking] = useState(false);
  return (
    <>
      <StatusScreen eyebrow={t("errorPage.eyebrow")} title={t("errorPage.title")} description={t("errorPage.description")}>
        <button type="button" className="button button-primary" onClick={onRetry}>
          <RotateCcw size={16} aria-hidden="true" />
          {t("errorPage.retry")}
        </button>
        <a className="button" href="/">
          <Home size={16} aria-hidden="true" />
          {t("errorPage.home")}
        </a>
        <button
          type="button"
          className="button"
          onClick={() => (snapshot.signedIn ? setAsking(true) : void openCommunity())}
        >
          <LifeBuoy size={16} aria-hidden="true" />
          {t("errorPage.help")}
        </button>
      </StatusScreen>
      <SupportDialog open={asking} onOpenChange={setAsking} />
    </>
  );
}
