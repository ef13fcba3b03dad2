// A small list of saved presets under an effect tab: search, apply, save the
// current values under a name, overwrite, rename and delete.
import { Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { filterPresets } from "../../domains/editor/regionPresets";

export interface PresetListProps<P extends { id: string; name: string }> {
  presets: readonly P[];
  detail?(preset: P): string;
  /** Why the current values cannot be saved, or null. */
  saveBlocked: string | null;
  onApply(preset: P): void;
  onSave(name: string): Promise<unknown>;
  onOverwrite?(preset: P): Promise<unknown>;
  onRename?(preset: P, newName: string): Promise<unknown>;
  onDelete(preset: P): Promise<unknown>;
  testId: string;
}

export function PresetList<P extends { id: string; name: string }>(props: PresetListProps<P>) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const run = async (action: () => Promise<unknown>) => {
    setError(null);
    try {
      await action();
      return true;
    } catch (reason) {
      setError(reason instanceof Error ? reason.message : String(reason));
      return false;
    }
  };
  const save = async () => {
    if (props.saveBlocked) return setError(props.saveBlocked);
    if (!name.trim()) return setError(t("editor.presetsList.nameRequired"));
    if (await run(() => props.onSave(name.trim()))) setName("");
  };
  // Trimmed, and only sent when it changed; a refusal keeps the field open with its text.
  const rename = async (preset: P) => {
    if (!renaming || !props.onRename) return;
    const newName = renaming.name.trim();
    if (!newName) return setError(t("editor.presetsList.nameRequired"));
    if (newName === preset.name || (await run(() => props.onRename!(preset, newName)))) setRenaming(null);
  };
  const shown = filterPresets(props.presets, search);
  return (
    <div className="preset-list" data-testid={props.testId}>
      <h4 className="section-heading">{t("editor.presetsList.title")}</h4>
      <div className="region-buttons">
        <input className="text-field" placeholder={t("editor.presetsList.namePlaceholder")} value={name} onChange={(event) => setName(event.currentTarget.value)} data-testid={`${props.testId}-name`} />
        <button type="button" className="button" onClick={() => void save()} data-testid={`${props.testId}-save`}>
          {t("editor.presetsList.save")}
        </button>
      </div>
      {props.presets.length > 0 && <input className="text-field" placeholder={t("editor.presetsList.search")} value={search} onChange={(event) => setSearch(event.currentTarget.value)} />}
      {error && (
        <p className="form-error small" role="alert">
          {error}
        </p>
      )}
      <ul className="preset-items">
        {shown.map((preset) => (
          <li key={preset.id} className="region-buttons">
            {renaming?.id === preset.id ? (
              <>
                <input
                  className="text-field"
                  value={renaming.name}
                  aria-label={t("editor.presetsList.renameField")}
                  autoFocus
                  data-testid={`${props.testId}-rename-field`}
                  onChange={(event) => setRenaming({ id: preset.id, name: event.currentTarget.value })}
                  onKeyDown={(event) => {
                    if (event.key === "Enter") {
                      event.preventDefault();
                      void rename(preset);
                    } else if (event.key === "Escape") {
                      // Leaves only the rename, not the dialog around the list.
                      event.preventDefault();
                      event.stopPropagation();
                      setRenaming(null);
                      setError(null);
                    }
                  }}
                />
                <button type="button" className="button button-primary" onClick={() => void rename(preset)} data-testid={`${props.testId}-rename-save`}>
                  {t("editor.presetsList.renameSave")}
                </button>
              </>
            ) : (
              <button type="button" className="button" onClick={() => props.onApply(preset)}>
                {preset.name}
                {props.detail && <span className="muted small"> {props.detail(preset)}</span>}
              </button>
            )}
            {props.onRename && renaming?.id !== preset.id && (
              <button
                type="button"
                className="icon-button"
                title={t("editor.presetsList.rename")}
                onClick={() => {
                  setError(null);
                  setRenaming({ id: preset.id, name: preset.name });
                }}
                data-testid={`${props.testId}-rename`}
              >
                <Pencil size={14} />
              </button>
            )}
            {props.onOverwrite && (
              <button type="button" className="button" disabled={!!props.saveBlocked} onClick={() => void run(() => props.onOverwrite!(preset))}>
                {t("editor.presetsList.overwrite")}
              </button>
            )}
            {confirming === preset.id ? (
              <button type="button" className="button button-danger" onClick={() => void run(() => props.onDelete(preset)).then(() => setConfirming(null))}>
                {t("editor.presetsList.confirmDelete")}
              </button>
            ) : (
              <button type="button" className="icon-button" title={t("editor.presetsList.delete")} onClick={() => setConfirming(preset.id)}>
                <Trash2 size={14} />
              </button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
