// The caption card's design in the card editor: the caption design controls on
// the card's design (its own, else the saved preset it names), stored as `design`.
import { captionDesignOfCard, withDataKey } from "../../domains/automations/cardEdits";
import type { BodyProps } from "./CardEditorBodies";
import { CaptionDesignEditor } from "./CaptionDesignEditor";

export function CaptionCardBody({ card, reference, sources, output, edit }: BodyProps) {
  return (
    <div className="card-editor-caption" data-testid="caption-card-body">
      <CaptionDesignEditor
        design={captionDesignOfCard(card, sources.captionPresets)}
        frameUrl={reference?.frameUrl ?? null}
        output={output}
        onDesign={(design) => edit(withDataKey(card.config, "design", design))}
      />
    </div>
  );
}
