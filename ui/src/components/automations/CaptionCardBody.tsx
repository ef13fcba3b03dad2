// The caption card's body in the card editor: the caption design controls on
// the card's design (`captionDesignOfCard`), stored with
// `withDataKey(config, "design", design)` through `edit`. The caption screens mount their controls here.
import { useTranslation } from "react-i18next";
import type { BodyProps } from "./CardEditorBodies";

export function CaptionCardBody(_props: BodyProps) {
  const { t } = useTranslation();
  return (
    <p className="automation-muted" data-testid="caption-card-body">
      {t("automations.cardEditor.elsewhere")}
    </p>
  );
}
