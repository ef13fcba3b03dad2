import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { LiveClipPanel } from "../../components/liveClip/LiveClipPanel";
import { TitleBar } from "../../components/TitleBar";
import { currentWindow } from "../../core/shell";
import { useEditorPlacementWatcher } from "../../domains/folders/placement";
import { useLibrary } from "../../domains/library/hooks";
import { mountPage } from "../mount";

const closeWindow = () => void currentWindow.close();

function CloseButton() {
  const { t } = useTranslation();
  return (
    <button type="button" className="button" onClick={closeWindow}>
      <X size={14} /> {t("liveClip.closeWindow")}
    </button>
  );
}

function LiveClipPage() {
  const { t } = useTranslation();
  const query = new URLSearchParams(window.location.search);
  const id = query.get("id") ?? "";
  const title = query.get("title") ?? "";
  const play = query.get("play") || null;
  const library = useLibrary();
  useEditorPlacementWatcher(library.items);
  const item = library.items?.find((candidate) => candidate.id === id);
  const heading = title.trim() ? `${t("liveClip.title")} — ${title.trim()}` : t("liveClip.title");
  let body;
  if (!id) {
    body = (
      <div className="status-screen" data-testid="live-clip-missing">
        <p>{t("liveClip.missingId")}</p>
        <CloseButton />
      </div>
    );
  } else if (item && item.type === "recording" && item.status !== "processing" && item.status !== "queued") {
    body = (
      <div className="status-screen" data-testid="live-clip-ended">
        <h2>{t("liveClip.endedTitle")}</h2>
        <p>{t("liveClip.endedText")}</p>
        <CloseButton />
      </div>
    );
  } else {
    body = <LiveClipPanel recordingId={id} recordingTitle={title} playUrl={play} mounted />;
  }
  return (
    <div className="app-frame">
      <TitleBar>
        <h1 className="popout-title">{heading}</h1>
        <button type="button" className="icon-button" title={t("liveClip.closeWindow")} aria-label={t("liveClip.closeWindow")} onMouseDown={(event) => event.stopPropagation()} onClick={closeWindow}>
          <X size={14} />
        </button>
      </TitleBar>
      <main className="page live-clip-page">{body}</main>
    </div>
  );
}

mountPage(LiveClipPage);
