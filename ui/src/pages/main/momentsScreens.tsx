// The global highlights dialog and the live-clip dialog of the home page.
import { LiveClipDialog } from "../../components/liveClip/LiveClipDialog";
import { GlobalMomentsModal } from "../../components/moments/GlobalMoments";
import { useGlobalMoments } from "../../components/moments/useGlobalMoments";
import { useLibrary } from "../../domains/library/hooks";
import { registerHomeScreens, type GlobalMomentsProps } from "./home/screens";

function GlobalMomentsDialog({ open, onOpenChange, onOpenPopout }: GlobalMomentsProps) {
  const library = useLibrary();
  const content = useGlobalMoments(library, open);
  return <GlobalMomentsModal open={open} onOpenChange={onOpenChange} onPopout={onOpenPopout} {...content} />;
}

registerHomeScreens({ GlobalMomentsDialog });

registerHomeScreens({ LiveClipPanel: LiveClipDialog });
