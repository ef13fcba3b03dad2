import { FolderInput, Square, Trash2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { groupActions, type GroupAction } from "../../domains/library/actions";
import type { SelectionGroup } from "../../domains/library/model";

export interface SelectionBarProps {
  count: number;
  group: SelectionGroup;
  onAction(action: GroupAction): void;
  onClear(): void;
}

const ICONS = { move: FolderInput, delete: Trash2, stop: Square, removeFromQueue: X, cancel: X } as const;

/** The floating bar of a multi-selection: its size, the group's actions and a clear button. */
export function SelectionBar({ count, group, onAction, onClear }: SelectionBarProps) {
  const { t } = useTranslation();
  return (
    <div className="selection-bar" role="toolbar" data-testid="selection-bar">
      <span className="selection-count">{t("multiSelect.selected", { count })}</span>
      {groupActions(group).map((action) => {
        const Icon = ICONS[action];
        return (
          <button
            key={action}
            type="button"
            className={["button", "button-small", action === "move" ? "" : "button-danger"].filter(Boolean).join(" ")}
            data-group-action={action}
            onClick={() => onAction(action)}
          >
            <Icon size={14} />
            {t(`multiSelect.${action}`, { count })}
          </button>
        );
      })}
      <button type="button" className="icon-button" aria-label={t("multiSelect.clear")} title={t("multiSelect.clear")} onClick={onClear}>
        <X size={16} />
      </button>
    </div>
  );
}
