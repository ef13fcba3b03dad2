import { useTranslation } from "react-i18next";
import { DiskSpaceBanner } from "../../components/DiskSpaceBanner";
import { PageHeading } from "../../components/PageHeading";
import { StatusBar } from "../../components/StatusBar";
import { TitleBar } from "../../components/TitleBar";

export function MainPage() {
  const { t } = useTranslation();
  return (
    <div className="app-frame">
      <TitleBar />
      <DiskSpaceBanner />
      <PageHeading title={t("app.name")} />
      <StatusBar />
    </div>
  );
}
