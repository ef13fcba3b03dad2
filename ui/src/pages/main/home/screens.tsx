// The screens the home page opens but does not own: the new-content dialog,
// folders, settings, monitoring, moments, the editor, publishing, the
// live-clip panel and the background work of the grid. Each is a slot with a
// placeholder until its own module registers the real screen before the page
// mounts:
//
//   registerHomeScreens({ NewContentDialog, FolderView });
//
// The props below are exactly what the home page hands each screen.
import type { ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { PlainFolderCard, type FolderCardProps } from "../../../components/library/FolderCard";
import { ChatLogDialog, type ChatLogProps } from "../../../components/library/ChatLogDialog";
import { Modal } from "../../../components/Modal";
import type { Folder } from "../../../domains/folders/model";
import type { LibraryApi } from "../../../domains/library/hooks";
import type { LibraryItem } from "../../../domains/library/model";

export type { ChatLogProps, FolderCardProps };

export interface DialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
}

export interface NewContentProps extends DialogProps {
  /** The tab to open on; none for the default tab. */
  tab?: string;
}

export interface PublishProps extends DialogProps {
  title: string;
  fileUrl: string | null;
  fileName: string | null;
  itemId: string;
}

export interface EditorProps extends DialogProps {
  itemId: string;
  source: string | null;
  title: string;
  durationSeconds: number | null;
  width: number | null;
  height: number | null;
  filesFolderId: string | null;
}

export interface LiveClipProps extends DialogProps {
  recordingId: string;
  title: string;
  playUrl: string | null;
  /** A finished HLS recording's duration; none for a running recording. */
  vodDuration: number | null;
  /** The second to open at (going to a moment). */
  seekTo?: number;
}

export interface GlobalMomentsProps extends DialogProps {
  /** Opens the moments pop-out window and, once it opened, closes this dialog. */
  onOpenPopout(): void;
}

export interface ItemPropertiesProps extends DialogProps {
  item: LibraryItem;
}

export interface MoveToFolderProps extends DialogProps {
  folders: Folder[];
  itemCount: number;
  sourceFolderIds: string[];
  onPick(folderId: string | null): void;
}

export interface FolderProps extends DialogProps {
  folder: Folder;
}

export interface RunReviewSlotProps {
  /** The live-clip panel, editor, publish or new-content dialog is open: the review waits. */
  held: boolean;
  onOpenPublish(itemId: string): void;
}

export interface HomeScreens {
  NewContentDialog: ComponentType<NewContentProps>;
  CreateFolderDialog: ComponentType<DialogProps>;
  MonitoringDialog: ComponentType<DialogProps>;
  GlobalMomentsDialog: ComponentType<GlobalMomentsProps>;
  SettingsDialog: ComponentType<DialogProps>;
  PublishDialog: ComponentType<PublishProps>;
  EditorDialog: ComponentType<EditorProps>;
  LiveClipPanel: ComponentType<LiveClipProps>;
  ItemPropertiesDialog: ComponentType<ItemPropertiesProps>;
  MoveToFolderDialog: ComponentType<MoveToFolderProps>;
  /**
   * The folder's own grid: it orders its items with `filterLibrary` and the folder's filter
   * (`folderFilterOf`, written back with `withFolderFilter`), searches with `keepTitlesWith`, draws
   * them with `GridSurface` (surface "folder") and marks its dialog `data-grid-surface`, so the
   * Delete key acts on its selection.
   */
  FolderView: ComponentType<FolderProps>;
  FolderSettingsDialog: ComponentType<FolderProps>;
  FolderPropertiesDialog: ComponentType<FolderProps>;
  OrganizeFolderDialog: ComponentType<FolderProps>;
  FolderCard: ComponentType<FolderCardProps>;
  ChatLogDialog: ComponentType<ChatLogProps>;
  /** "Instalar extensão" with its browser picker, shown in the cookie-failure dialog. */
  ExtensionInstallButton: ComponentType<Record<string, never>> | null;
  /** Drawn above the grid: the running automation batches. */
  AutomationBatchStrip: ComponentType<Record<string, never>> | null;
  /** The run review dialog of the automation engine. */
  AutomationRunReview: ComponentType<RunReviewSlotProps> | null;
  /** Work that runs while the grid is mounted (caption worker, automation engine, watchers). */
  backgroundWork: ComponentType<{ library: LibraryApi }>[];
}

/** The dialog of a screen that is not part of this build yet. */
function placeholder<P extends DialogProps>(name: string): ComponentType<P> {
  function Placeholder(props: P) {
    const { t } = useTranslation();
    const { open, onOpenChange, ...rest } = props;
    if (!open) return null;
    return (
      <Modal open onOpenChange={onOpenChange} title={t("home.placeholder.title")} description={t("home.placeholder.description")}>
        <div data-testid="screen-placeholder" data-screen={name} data-props={JSON.stringify(rest)} />
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => onOpenChange(false)}>
            {t("home.placeholder.close")}
          </button>
        </div>
      </Modal>
    );
  }
  Placeholder.displayName = `Placeholder(${name})`;
  return Placeholder;
}

const screens: HomeScreens = {
  NewContentDialog: placeholder("NewContentDialog"),
  CreateFolderDialog: placeholder("CreateFolderDialog"),
  MonitoringDialog: placeholder("MonitoringDialog"),
  GlobalMomentsDialog: placeholder<GlobalMomentsProps>("GlobalMomentsDialog"),
  SettingsDialog: placeholder("SettingsDialog"),
  PublishDialog: placeholder("PublishDialog"),
  EditorDialog: placeholder("EditorDialog"),
  LiveClipPanel: placeholder<LiveClipProps>("LiveClipPanel"),
  ItemPropertiesDialog: placeholder("ItemPropertiesDialog"),
  MoveToFolderDialog: placeholder("MoveToFolderDialog"),
  FolderView: placeholder("FolderView"),
  FolderSettingsDialog: placeholder("FolderSettingsDialog"),
  FolderPropertiesDialog: placeholder("FolderPropertiesDialog"),
  OrganizeFolderDialog: placeholder("OrganizeFolderDialog"),
  FolderCard: PlainFolderCard,
  ChatLogDialog,
  ExtensionInstallButton: null,
  AutomationBatchStrip: null,
  AutomationRunReview: null,
  backgroundWork: [],
};

/** Puts real screens in place of the placeholders; call before the page mounts. */
export function registerHomeScreens(real: Partial<HomeScreens>): void {
  Object.assign(screens, real);
}

export function homeScreens(): Readonly<HomeScreens> {
  return screens;
}
