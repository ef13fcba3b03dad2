// The new-content dialog, the folder screens and the item details on the home page.
import { ContentModal } from "../../components/content/ContentModal";
import { ExtensionInstallButton } from "../../components/downloadAuth/ExtensionInstallButton";
import { FolderCard } from "../../components/folders/FolderCard";
import { CreateFolderDialog, FolderSettingsDialog } from "../../components/folders/FolderDialogs";
import { FolderView } from "../../components/folders/FolderView";
import { MoveToFolderDialog } from "../../components/folders/MoveToFolderDialog";
import { OrganizeFolderDialog } from "../../components/folders/OrganizeFolderDialog";
import { FolderPropertiesDialog, ItemPropertiesDialog } from "../../components/folders/Properties";
import type { ContentTab } from "../../domains/content/links";
import { CONTENT_TABS } from "../../components/content/ContentModal";
import { useEditorPlacementWatcher } from "../../domains/folders/placement";
import type { LibraryApi } from "../../domains/library/hooks";
import { homeScreens, registerHomeScreens, type NewContentProps } from "./home/screens";
import "../../styles/content.css";

function NewContentDialog({ open, onOpenChange, tab }: NewContentProps) {
  const defaultTab = CONTENT_TABS.includes(tab as ContentTab) ? (tab as ContentTab) : "record";
  return <ContentModal open={open} onOpenChange={onOpenChange} defaultTab={defaultTab} />;
}

function PlacementWatcher({ library }: { library: LibraryApi }) {
  useEditorPlacementWatcher(library.items);
  return null;
}

registerHomeScreens({
  NewContentDialog,
  CreateFolderDialog,
  FolderSettingsDialog,
  FolderView,
  FolderPropertiesDialog,
  OrganizeFolderDialog,
  ItemPropertiesDialog,
  MoveToFolderDialog,
  FolderCard,
  ExtensionInstallButton: () => <ExtensionInstallButton />,
  backgroundWork: [...homeScreens().backgroundWork, PlacementWatcher],
});
