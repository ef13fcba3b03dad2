import { ArrowDown, ArrowUp, GripVertical, Plus, X } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import {
  addCriterion,
  defaultLibraryFilter,
  FILTER_KINDS,
  FILTER_STATUSES,
  flipDirection,
  moveEntry,
  removeCriterion,
  toggleKind,
  toggleStatus,
  unusedKeys,
  type LibraryFilter,
} from "../../domains/library/filter";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import { Modal } from "../Modal";

/** A drag starts once the pointer moved this far. */
const DRAG_THRESHOLD_PX = 4;

/** Reordering by dragging: rows carry `data-sort-group` and `data-sort-index`; a drop moves the dragged one there. */
function usePointerSort(group: string, onMove: (from: number, to: number) => void) {
  const [dragging, setDragging] = useState<number | null>(null);
  const press = useRef<{ index: number; x: number; y: number; moved: boolean } | null>(null);
  const moveRef = useRef(onMove);
  moveRef.current = onMove;
  useEffect(() => {
    const targetAt = (x: number, y: number): number | null => {
      const element = document.elementFromPoint(x, y)?.closest<HTMLElement>(`[data-sort-group="${group}"]`);
      return element ? Number(element.dataset.sortIndex) : null;
    };
    const onMovePointer = (event: PointerEvent) => {
      const current = press.current;
      if (!current) return;
      if (!current.moved && Math.hypot(event.clientX - current.x, event.clientY - current.y) >= DRAG_THRESHOLD_PX) {
        current.moved = true;
        setDragging(current.index);
      }
    };
    const onUp = (event: PointerEvent) => {
      const current = press.current;
      press.current = null;
      setDragging(null);
      if (!current?.moved) return;
      const to = targetAt(event.clientX, event.clientY);
      if (to !== null && to !== current.index) moveRef.current(current.index, to);
    };
    window.addEventListener("pointermove", onMovePointer);
    window.addEventListener("pointerup", onUp);
    return () => {
      window.removeEventListener("pointermove", onMovePointer);
      window.removeEventListener("pointerup", onUp);
    };
  }, [group]);
  return {
    dragging,
    rowProps: (index: number) => ({
      "data-sort-group": group,
      "data-sort-index": index,
      onPointerDown: (event: ReactPointerEvent) => {
        if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
        press.current = { index, x: event.clientX, y: event.clientY, moved: false };
      },
    }),
  };
}

export interface LibraryFilterModalProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** With value and onChange the dialog edits that filter; without, the main grid's. */
  value?: LibraryFilter;
  onChange?: (filter: LibraryFilter) => void;
  title?: string;
  description?: string;
}

/** "Filtros e ordenação": every change is written at once. */
export function LibraryFilterModal({ open, onOpenChange, value, onChange, title, description }: LibraryFilterModalProps) {
  const { t } = useTranslation();
  const { prefs, setUiPrefs } = useUiPrefs();
  const filter = value ?? prefs.libraryFilter;
  const write = (next: LibraryFilter) => {
    if (onChange) onChange(next);
    else void setUiPrefs({ ...prefs, libraryFilter: next });
  };
  const criteria = usePointerSort("criteria", (from, to) => write({ ...filter, sortCriteria: moveEntry(filter.sortCriteria, from, to) }));
  const statuses = usePointerSort("statuses", (from, to) => write({ ...filter, statusOrder: moveEntry(filter.statusOrder, from, to) }));
  const kinds = usePointerSort("kinds", (from, to) => write({ ...filter, kindOrder: moveEntry(filter.kindOrder, from, to) }));
  const usesStatus = filter.sortCriteria.some((c) => c.key === "status");
  const usesKind = filter.sortCriteria.some((c) => c.key === "kind");
  const unused = unusedKeys(filter);

  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={title ?? t("libraryFilter.title")}
      description={description ?? t("libraryFilter.description")}
      className="modal-wide"
      testId="library-filter"
    >
      <h3 className="section-heading">{t("libraryFilter.show")}</h3>
      <div className="filter-boxes">
        <fieldset className="form-box">
          <legend>{t("libraryFilter.byKind")}</legend>
          {([...FILTER_KINDS, "folders"] as const).map((kind) => (
            <label key={kind} className="check-row">
              <input type="checkbox" checked={filter.showKinds[kind] !== false} onChange={() => write(toggleKind(filter, kind))} />
              {t(`libraryFilter.kind.${kind}`)}
            </label>
          ))}
        </fieldset>
        <fieldset className="form-box">
          <legend>{t("libraryFilter.byStatus")}</legend>
          {FILTER_STATUSES.map((status) => (
            <label key={status} className="check-row">
              <input
                type="checkbox"
                checked={filter.showStatuses[status] !== false}
                onChange={() => write(toggleStatus(filter, status))}
              />
              {t(`libraryFilter.status.${status}`)}
            </label>
          ))}
        </fieldset>
      </div>

      <h3 className="section-heading">{t("libraryFilter.sortBy")}</h3>
      <p className="form-hint">{t("libraryFilter.sortHelp")}</p>
      {filter.sortCriteria.length === 0 ? (
        <p className="muted" data-testid="no-criteria">
          {t("libraryFilter.noCriteria")}
        </p>
      ) : (
        <ol className="criteria-list" data-testid="criteria">
          {filter.sortCriteria.map((criterion, index) => {
            const custom = criterion.key === "status" || criterion.key === "kind";
            const directionText = custom ? "" : t(`libraryFilter.dir.${criterion.key}.${criterion.direction}`);
            return (
              <li
                key={criterion.key}
                className={["criterion-row", criteria.dragging === index ? "dragging" : ""].filter(Boolean).join(" ")}
                data-key={criterion.key}
                {...criteria.rowProps(index)}
              >
                <GripVertical size={14} className="grip" aria-hidden="true" />
                <span className="criterion-position">{index + 1}</span>
                <span className="criterion-label">{t(`libraryFilter.key.${criterion.key}`)}</span>
                {custom ? (
                  <span className="criterion-note">{t("libraryFilter.customNote")}</span>
                ) : (
                  <button
                    type="button"
                    className="button button-small"
                    title={directionText}
                    aria-label={directionText}
                    onClick={() => write(flipDirection(filter, criterion.key))}
                  >
                    {criterion.direction === "asc" ? <ArrowUp size={13} /> : <ArrowDown size={13} />}
                    {criterion.direction === "asc" ? t("libraryFilter.asc") : t("libraryFilter.desc")}
                  </button>
                )}
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t("libraryFilter.removeCriterion")}
                  title={t("libraryFilter.removeCriterion")}
                  onClick={() => write(removeCriterion(filter, criterion.key))}
                >
                  <X size={14} />
                </button>
              </li>
            );
          })}
        </ol>
      )}
      {unused.length > 0 && (
        <div className="chip-row" data-testid="add-criteria">
          <span className="form-label">{t("libraryFilter.addCriterion")}</span>
          {unused.map((key) => (
            <button key={key} type="button" className="chip" onClick={() => write(addCriterion(filter, key))}>
              <Plus size={12} />
              {t(`libraryFilter.key.${key}`)}
            </button>
          ))}
        </div>
      )}

      {(usesStatus || usesKind) && (
        <>
          <h3 className="section-heading">{t("libraryFilter.customOrder.title")}</h3>
          <p className="form-hint">{t("libraryFilter.customOrder.help")}</p>
          {usesStatus && (
            <OrderChips
              label={t("libraryFilter.customOrder.status")}
              hint={t("libraryFilter.customOrder.statusHint")}
              names={filter.statusOrder.map((status) => t(`libraryFilter.status.${status}`))}
              sort={statuses}
              testId="status-order"
            />
          )}
          {usesKind && (
            <OrderChips
              label={t("libraryFilter.customOrder.kind")}
              hint={t("libraryFilter.customOrder.kindHint")}
              names={filter.kindOrder.map((kind) => t(`libraryFilter.kind.${kind}`))}
              sort={kinds}
              testId="kind-order"
            />
          )}
        </>
      )}

      <div className="modal-actions">
        <button type="button" className="button" onClick={() => write(defaultLibraryFilter())}>
          {t("libraryFilter.reset")}
        </button>
        <button type="button" className="button button-primary" onClick={() => onOpenChange(false)}>
          {t("libraryFilter.close")}
        </button>
      </div>
    </Modal>
  );
}

function OrderChips({
  label,
  hint,
  names,
  sort,
  testId,
}: {
  label: string;
  hint: string;
  names: string[];
  sort: ReturnType<typeof usePointerSort>;
  testId: string;
}) {
  return (
    <div className="order-box">
      <span className="form-label">{label}</span>
      <p className="form-hint">{hint}</p>
      <ol className="chip-row" data-testid={testId}>
        {names.map((name, index) => (
          <li key={name} className={["chip", "order-chip", sort.dragging === index ? "dragging" : ""].filter(Boolean).join(" ")} {...sort.rowProps(index)}>
            <span className="criterion-position">{index + 1}</span>
            {name}
          </li>
        ))}
      </ol>
    </div>
  );
}
