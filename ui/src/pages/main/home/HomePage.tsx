import { useTranslation } from "react-i18next";
import { DiskSpaceBanner } from "../../../components/DiskSpaceBanner";
import { LibraryFilterModal } from "../../../components/library/LibraryFilterModal";
import { StatusBar } from "../../../components/StatusBar";
import { HomeHeading } from "./HomeHeading";
import { HomeDialogsProvider, useHomeDialog } from "./homeDialogs";
import { homeScreens } from "./screens";
import { VideosGrid } from "./VideosGrid";

/** The toolbar's dialogs that the page itself draws. */
function HomeDialogsHost() {
  const screens = homeScreens();
  const [newContent, setNewContent] = useHomeDialog("newContent");
  const [newFolder, setNewFolder] = useHomeDialog("newFolder");
  const [monitoring, setMonitoring] = useHomeDialog("monitoring");
  const [filters, setFilters] = useHomeDialog("filters");
  const [settings, setSettings] = useHomeDialog("settings");
  return (
    <>
      <screens.NewContentDialog open={newContent} onOpenChange={setNewContent} />
      <screens.CreateFolderDialog open={newFolder} onOpenChange={setNewFolder} />
      <screens.MonitoringDialog open={monitoring} onOpenChange={setMonitoring} />
      <screens.SettingsDialog open={settings} onOpenChange={setSettings} />
      <LibraryFilterModal open={filters} onOpenChange={setFilters} />
    </>
  );
}

/** The main window's page: the library home. */
export function HomePage() {
  const { t } = useTranslation();
  return (
    <HomeDialogsProvider>
      <div className="app-frame home">
        <h1 className="visually-hidden">{t("app.name")}</h1>
        <HomeHeading />
        <DiskSpaceBanner />
        <div className="home-scroll" data-home-scroll="">
          <VideosGrid />
        </div>
        <StatusBar />
      </div>
      <HomeDialogsHost />
    </HomeDialogsProvider>
  );
}
