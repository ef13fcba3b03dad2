import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { GlobalMomentsContent } from "../../components/moments/GlobalMoments";
import { useGlobalMoments } from "../../components/moments/useGlobalMoments";
import { TitleBar } from "../../components/TitleBar";
import { currentWindow } from "../../core/shell";
import { useEditorPlacementWatcher } from "../../domains/folders/placement";
import { useLibrary } from "../../domains/library/hooks";
import { mountPage } from "../mount";

const closeWindow = () => void currentWindow.close().catch(() => currentWindow.destroy());

function MomentsPage() {
  const { t } = useTranslation();
  const library = useLibrary();
  useEditorPlacementWatcher(library.items);
  const content = useGlobalMoments(library);
  return (
    <div className="app-frame">
      <TitleBar>
        <strong>{t("moments.title")}</strong>
        <button type="button" className="icon-button" title={t("globalMoments.close")} aria-label={t("globalMoments.close")} onMouseDown={(event) => event.stopPropagation()} onClick={closeWindow}>
          <X size={14} />
        </button>
      </TitleBar>
      <GlobalMomentsContent {...content} />
    </div>
  );
}

mountPage(MomentsPage);
