// The global highlights over a library snapshot: the items with chat and the
// extraction of a stretch into the library.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import type { LibraryApi } from "../../domains/library/hooks";
import { requestEdit, requestGoTo } from "../../domains/moments/api";
import { globalItemsOf, type GlobalItem, type GlobalMomentsContentProps } from "./GlobalMoments";

const NO_ITEMS: readonly GlobalItem[] = Object.freeze([]);

/**
 * Going to a moment and editing a clip go through the main window's requests, wherever this runs.
 * While not `shown` (a closed dialog) the items are none: nothing is made on every change of the list.
 */
export function useGlobalMoments(library: LibraryApi, shown = true): Omit<GlobalMomentsContentProps, "onClose" | "onPopout"> {
  const { t } = useTranslation();
  const { folders } = useFolders();
  const items = useMemo(
    () => (shown ? globalItemsOf(library.items, library.contentPath, folders) : NO_ITEMS),
    [shown, library.items, library.contentPath, folders],
  );
  return {
    items,
    onGoTo: (item, seconds) => void requestGoTo({ itemId: item.id, seconds }),
    onEditClip: (clipId) => void requestEdit({ clipId }),
    onExtract: async (item, name, from, to, folderId) => {
      const end = item.vodDuration ? Math.min(to, item.vodDuration) : to;
      try {
        const clipId = await library.extractLiveClip(item.id, name, Math.max(0, from), Math.max(from + 0.5, end));
        registerEditorPlacement(clipId, folderId);
        return clipId;
      } catch (error) {
        toast.error(t("globalMoments.extractFailed"), { description: errorText(error) });
        return null;
      }
    },
  };
}
