// A caption design as automations keep it (a card's, or a review answer's for
// one video): the sample playing over a frame at the output's shape, dragged
// to place it, beside the caption editor's own style controls.
import { useTranslation } from "react-i18next";
import { designControlsStyle, withDesignChange } from "../../domains/captions/style";
import { CaptionStyleControls } from "../captions/CaptionStyleControls";
import { CaptionSample } from "./CaptionSample";

export function CaptionDesignEditor({ design, frameUrl, output, onDesign }: {
  design: Record<string, unknown> | null;
  frameUrl: string | null;
  /** The output size the design is drawn for. */
  output: { width: number; height: number };
  onDesign(design: Record<string, unknown>): void;
}) {
  const { t } = useTranslation();
  const aspect = output.width / output.height;
  return (
    <div className="card-editor-split" data-testid="caption-design-editor">
      <div>
        <div className="card-editor-frame" style={{ aspectRatio: String(aspect), width: `min(100%, calc(60vh * ${aspect}))` }} data-testid="caption-design-frame">
          {frameUrl && <img src={frameUrl} alt="" />}
          <CaptionSample design={design} width={output.width} height={output.height} onPlace={(position) => onDesign(withDesignChange(design, { position }))} />
        </div>
        <small className="automation-muted">{t("automations.cardEditor.captionPlace")}</small>
      </div>
      <CaptionStyleControls style={designControlsStyle(design, output.width, output.height)} onChange={(change) => onDesign(withDesignChange(design, change))} />
    </div>
  );
}
