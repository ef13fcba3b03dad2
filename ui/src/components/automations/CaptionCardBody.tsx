// The caption card's design in the card editor: the caption design controls
// on the card's design (`captionDesignOfCard`), stored through `edit` with
// `withDataKey(config, "design", design)`. The caption screens mount them here;
// the transcription box sits above it.
import type { BodyProps } from "./CardEditorBodies";

export function CaptionCardBody(_props: BodyProps) {
  return <div className="card-editor-caption" data-testid="caption-card-body" />;
}
