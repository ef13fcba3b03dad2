import { useTranslation } from "react-i18next";
import { PageHeading } from "../../components/PageHeading";
import { TitleBar } from "../../components/TitleBar";
import { mountPage } from "../mount";

function LiveClipPage() {
  const { t } = useTranslation();
  return (
    <div className="app-frame">
      <TitleBar />
      <PageHeading title={t("liveClip.title")} />
    </div>
  );
}

mountPage(LiveClipPage);
