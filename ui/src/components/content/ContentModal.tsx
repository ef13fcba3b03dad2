// "Novo conteúdo": the dialog everything new enters the library through.
// Tabs hand links to each other; the credentials gate stands in front of it
// until a cookies file is configured.
import { useCallback, useEffect, useRef, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { useCookiesGate } from "../../domains/downloadAuth/hooks";
import type { ContentTab } from "../../domains/content/links";
import { DownloadSetup } from "../downloadAuth/DownloadSetup";
import { Modal } from "../Modal";
import { DownloadTab, type TabProps } from "./DownloadTab";
import { UploadTab } from "./UploadTab";

export const CONTENT_TABS: readonly ContentTab[] = ["record", "download", "upload", "explore"];

/** The Record and Explore tabs, which their own screens register; until then a note stands in their place. */
const tabSlots: { RecordTab: ComponentType<TabProps> | null; ExploreTab: ComponentType<TabProps> | null } = { RecordTab: null, ExploreTab: null };

export function registerContentTabs(tabs: Partial<typeof tabSlots>): void {
  Object.assign(tabSlots, tabs);
}

function MissingTab({ initialLink }: { initialLink: string }) {
  const { t } = useTranslation();
  return (
    <div className="content-tab" data-testid="tab-placeholder">
      <p className="muted">{t("home.placeholder.description")}</p>
      {initialLink && <code className="folder-path" data-testid="handed-link">{initialLink}</code>}
    </div>
  );
}

export interface ContentModalProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  defaultTab?: ContentTab;
}

export function ContentModal({ open, onOpenChange, defaultTab = "record" }: ContentModalProps) {
  const { t } = useTranslation();
  const { inSetup, finishSetup } = useCookiesGate(open);
  const [tab, setTab] = useState<ContentTab>(defaultTab);
  const [handedLink, setHandedLink] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const lastRedirected = useRef<string | null>(null);

  // Each opening starts on the default tab.
  useEffect(() => {
    if (!open) return;
    setTab(defaultTab);
    setHandedLink("");
    setNote(null);
    lastRedirected.current = null;
  }, [open, defaultTab]);

  const redirect = useCallback((target: "record" | "download", link: string) => {
    const trimmed = link.trim();
    // Never the same link twice in a row, so two tabs cannot hand it back and forth.
    if (lastRedirected.current === trimmed) return;
    lastRedirected.current = trimmed;
    setHandedLink(trimmed);
    setTab(target);
    setNote(target === "record" ? "content.redirect.toRecord" : "content.redirect.toDownload");
  }, []);
  const choose = (next: ContentTab) => {
    setHandedLink("");
    setNote(null);
    setTab(next);
  };
  const done = () => onOpenChange(false);

  if (inSetup) return <DownloadSetup open onOpenChange={onOpenChange} onDone={finishSetup} />;

  const props: TabProps = { initialLink: handedLink, onRedirect: redirect, onDone: done };
  const Record = tabSlots.RecordTab;
  const Explore = tabSlots.ExploreTab;
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("content.modal.title")} className="modal-content" testId="content-modal">
      <div className="tabs" role="tablist">
        {CONTENT_TABS.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            className={["tab", tab === name ? "tab-on" : ""].filter(Boolean).join(" ")}
            onClick={() => choose(name)}
          >
            {t(`content.modal.tab_${name}`)}
          </button>
        ))}
      </div>
      {note && (
        <p className="modal-note" data-testid="redirect-note">
          {t(note)}
        </p>
      )}
      {/* The key drops a tab's state when it is left or handed a new link. */}
      {tab === "record" && (Record ? <Record key={`record:${handedLink}`} {...props} /> : <MissingTab initialLink={handedLink} />)}
      {tab === "download" && <DownloadTab key={`download:${handedLink}`} {...props} />}
      {tab === "upload" && <UploadTab onDone={done} />}
      {tab === "explore" && (Explore ? <Explore key="explore" {...props} /> : <MissingTab initialLink="" />)}
    </Modal>
  );
}
