import { Home } from "lucide-react";
import { useTranslation } from "react-i18next";
import { StatusScreen } from "./StatusScreen";

export function NotFoundPage() {
  const { t } = useTranslation();
  return (
    <StatusScreen eyebrow={t("notFound.eyebrow")} title={t("notFound.title")} description={t("notFound.description")}>
      <a className="button button-primary" href="/">
        <Home size={16} aria-hidden="true" />
        {t("notFound.home")}
      </a>
    </StatusScreen>
  );
}
