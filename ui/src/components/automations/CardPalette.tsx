import { memo, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import { CATEGORY_ORDER, PALETTE_KINDS, TONE_CLASSES, type ActionSpec } from "../../domains/automations/registry";
import type { TFunction } from "i18next";
import { CardIcon } from "./icons";

/** The kinds whose title or hint holds the search text, by category in palette order. */
export function paletteGroups(t: TFunction, search: string) {
  const wanted = search.trim().toLowerCase();
  const matches = (spec: ActionSpec) =>
    wanted === "" ||
    t(`automations.actions.${spec.kind}.title`).toLowerCase().includes(wanted) ||
    t(`automations.actions.${spec.kind}.hint`).toLowerCase().includes(wanted);
  return CATEGORY_ORDER.map((category) => ({ category, kinds: PALETTE_KINDS.filter((spec) => spec.category === category && matches(spec)) })).filter(
    (group) => group.kinds.length > 0,
  );
}

// Memoised and filtered only while open: the canvas re-renders on every drag frame.
export const CardPalette = memo(function CardPalette({ open, onClose, onPick }: { open: boolean; onClose(): void; onPick(kind: string): void }) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const close = () => {
    setSearch("");
    onClose();
  };
  const groups = useMemo(() => (open ? paletteGroups(t, search) : []), [open, t, search]);
  return (
    <Modal
      open={open}
      onOpenChange={(next) => !next && close()}
      title={t("automations.palette.title")}
      description={t("automations.palette.subtitle")}
      className="automation-palette"
      testId="automation-palette"
    >
      <input
        className="input"
        type="search"
        autoFocus
        placeholder={t("automations.palette.search")}
        aria-label={t("automations.palette.search")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {groups.length === 0 && <p className="automation-muted">{t("automations.palette.empty")}</p>}
      {groups.map((group) => (
        <section key={group.category} className="automation-palette-group">
          <h3>{t(`automations.categories.${group.category}`)}</h3>
          <div className="automation-palette-grid">
            {group.kinds.map((spec) => (
              <button
                key={spec.kind}
                type="button"
                className="automation-palette-tile"
                data-kind={spec.kind}
                onClick={() => {
                  setSearch("");
                  onPick(spec.kind);
                }}
              >
                <span className={`automation-tile ${TONE_CLASSES[spec.tone].tile}`}>
                  <CardIcon name={spec.icon} className={TONE_CLASSES[spec.tone].icon} />
                </span>
                <span className="automation-palette-text">
                  <strong>{t(`automations.actions.${spec.kind}.title`)}</strong>
                  <small>{t(`automations.actions.${spec.kind}.hint`)}</small>
                </span>
              </button>
            ))}
          </div>
        </section>
      ))}
    </Modal>
  );
});
