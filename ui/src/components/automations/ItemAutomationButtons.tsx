// The automation choice of one library item (the live-clip panel): the extraction
// profile, and on a live recording the end profile, stored with `set_item_automation`.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { libraryCommands } from "../../domains/library/hooks";
import type { LibraryItem } from "../../domains/library/model";
import { AutomationButton } from "./AutomationButton";

export interface ItemAutomationButtonsProps {
  item: Pick<LibraryItem, "id" | "automation">;
  live: boolean;
  /** Told of every change of the extraction profile. */
  onExtractChange?: (profileId: string | null) => void;
}

export function ItemAutomationButtons({ item, live, onExtractChange }: ItemAutomationButtonsProps) {
  const [choice, setChoice] = useState(() => ({ extract: item.automation?.extract ?? null, end: item.automation?.end ?? null }));
  // Read once per item: later library events do not undo a choice made here.
  useEffect(() => setChoice({ extract: item.automation?.extract ?? null, end: item.automation?.end ?? null }), [item.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const store = (next: { extract: string | null; end: string | null }) => {
    setChoice(next);
    if (next.extract !== choice.extract) onExtractChange?.(next.extract);
    // The run state the item already carries stays with it.
    libraryCommands
      .setItemAutomation(item.id, next.extract, next.end, item.automation?.overrides ?? null, item.automation?.batch ?? null)
      .catch((error: unknown) => toast.error(String(error)));
  };
  return (
    <div className="automation-item-buttons">
      <AutomationButton context="extraction" selectedId={choice.extract} referenceItemId={item.id} onChange={(id) => store({ ...choice, extract: id })} />
      {live && <AutomationButton context="recording" selectedId={choice.end} referenceItemId={item.id} onChange={(id) => store({ ...choice, end: id })} />}
    </div>
  );
}
