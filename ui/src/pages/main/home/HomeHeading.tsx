import { Bell, FolderPlus, Plus, Radio, Search, Settings, SlidersHorizontal } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Logo } from "../../../components/Logo";
import { WindowControls } from "../../../components/WindowControls";
import { useAuth } from "../../../domains/auth/hooks";
import type { AuthUser } from "../../../domains/auth/model";
import { useLibrary } from "../../../domains/library/hooks";
import { chatRecordingIds, useUnseenMomentCounts } from "../../../domains/moments/hooks";
import { startDragOnPress } from "../../../domains/window/hooks";
import { useHomeDialog, type HomeDialog } from "./homeDialogs";

/** The greeting's name: the first word of the user's name, else the e-mail. */
export function greetingName(user: AuthUser | null): string {
  const first = user?.name?.trim().split(/\s+/)[0];
  return first || user?.email || "";
}

function ToolbarButton({ dialog, label, icon, dot = false }: { dialog: HomeDialog; label: string; icon: React.ReactNode; dot?: boolean }) {
  const [, setOpen] = useHomeDialog(dialog);
  return (
    <button type="button" className="toolbar-button" aria-label={label} title={label} onClick={() => setOpen(true)} data-dialog={dialog}>
      {icon}
      {dot && <span className="toolbar-dot" data-testid="moments-dot" />}
    </button>
  );
}

/** Whether any recording with chat channels has unseen moments. */
function useUnseenMomentsDot(): boolean {
  const { items } = useLibrary();
  const ids = chatRecordingIds(items ?? []);
  const counts = useUnseenMomentCounts(ids);
  return [...counts.values()].reduce((sum, count) => sum + count, 0) > 0;
}

/** The home page's header: logo and greeting, the toolbar and the window controls; also the drag area. */
export function HomeHeading() {
  const { t } = useTranslation();
  const { snapshot } = useAuth();
  const dot = useUnseenMomentsDot();
  return (
    <header className="title-bar home-heading" onMouseDown={startDragOnPress}>
      <Logo size={22} />
      <span className="home-greeting" data-testid="greeting">
        {t("home.greeting", { name: greetingName(snapshot.user) })}
      </span>
      <div className="title-bar-space" />
      <nav className="home-toolbar" aria-label={t("home.toolbar.label")}>
        <ToolbarButton dialog="search" label={t("home.toolbar.search")} icon={<Search size={17} />} />
        <ToolbarButton dialog="newContent" label={t("home.toolbar.newContent")} icon={<Plus size={17} />} />
        <ToolbarButton dialog="newFolder" label={t("home.toolbar.newFolder")} icon={<FolderPlus size={17} />} />
        <ToolbarButton dialog="moments" label={t("home.toolbar.moments")} icon={<Bell size={17} />} dot={dot} />
        <ToolbarButton dialog="monitoring" label={t("home.toolbar.monitoring")} icon={<Radio size={17} />} />
        <ToolbarButton dialog="filters" label={t("home.toolbar.filters")} icon={<SlidersHorizontal size={17} />} />
        <ToolbarButton dialog="settings" label={t("home.toolbar.settings")} icon={<Settings size={17} />} />
      </nav>
      <span className="toolbar-separator" aria-hidden="true" />
      <WindowControls />
    </header>
  );
}
