// Runs the caption render worker while the library grid is shown.
import { useEffect, useMemo } from "react";
import { toast } from "sonner";
import { rasterizeCaptionFrames } from "../../domains/captionFrames/rasterize";
import { CAPTION_RENDER_FAILED, captionRenderWorker } from "../../domains/captions/worker";
import type { LibraryApi } from "../../domains/library/hooks";
import { transcribeVideo } from "../../domains/whisper/hooks";

export function CaptionRenderWork({ library }: { library: LibraryApi }) {
  const worker = useMemo(
    () =>
      captionRenderWorker({
        transcribe: transcribeVideo,
        rasterize: rasterizeCaptionFrames,
        notifyFailure: (error) => toast.error(CAPTION_RENDER_FAILED, { description: error }),
      }),
    [],
  );
  useEffect(() => {
    if (library.items) void worker.onLibrary(library.items);
  }, [worker, library.items]);
  return null;
}
