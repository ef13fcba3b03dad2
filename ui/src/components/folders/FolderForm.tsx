import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { dialogs } from "../../core/shell";
import {
  DEFAULT_FOLDER_COLOR, DEFAULT_FOLDER_FILL, DEFAULT_FOLDER_ICON, DEFAULT_FOLDER_ICON_COLOR, FOLDER_COLORS, FOLDER_ICONS,
  folderColorLook, type Folder,
} from "../../domains/folders/model";
import { FOLDER_ICON_COMPONENTS } from "./FolderFace";

export interface FolderFormState {
  name: string;
  color: string;
  fill: string;
  icon: string;
  iconColor: string;
  customPath: string;
}

export const emptyFolderForm = (): FolderFormState => ({
  name: "",
  color: DEFAULT_FOLDER_COLOR,
  fill: DEFAULT_FOLDER_FILL,
  icon: DEFAULT_FOLDER_ICON,
  iconColor: DEFAULT_FOLDER_ICON_COLOR,
  customPath: "",
});

export const folderFormOf = (folder: Folder): FolderFormState => ({
  name: folder.name,
  color: folder.color,
  fill: folder.fill,
  icon: folder.icon,
  iconColor: folder.iconColor,
  customPath: folder.customPath ?? "",
});

export interface FolderFormProps {
  state: FolderFormState;
  onChange(next: FolderFormState): void;
  /** Editing a folder that already has its own path: the help says existing files stay. */
  customPathHasOverride: boolean;
}

function Swatches({ value, onPick, label }: { value: string; onPick(color: string): void; label: string }) {
  const { t } = useTranslation();
  return (
    <div className="folder-swatches" role="radiogroup" aria-label={label}>
      {FOLDER_COLORS.map((color) => {
        const look = folderColorLook(color);
        const chosen = color === value;
        return (
          <button
            key={color}
            type="button"
            role="radio"
            aria-checked={chosen}
            className={["folder-swatch", chosen ? "folder-swatch-chosen" : ""].filter(Boolean).join(" ")}
            style={{ background: look.swatch, color: look.icon }}
            title={t(`folders.colors.${color}`)}
            aria-label={t(`folders.colors.${color}`)}
            data-color={color}
            onClick={() => onPick(color)}
          >
            {chosen && <Check size={12} />}
          </button>
        );
      })}
    </div>
  );
}

export function FolderForm({ state, onChange, customPathHasOverride }: FolderFormProps) {
  const { t } = useTranslation();
  const set = (change: Partial<FolderFormState>) => onChange({ ...state, ...change });
  const hasGlows = folderColorLook(state.color).glows !== null;
  const hasPath = state.customPath.trim() !== "";
  const pickFolder = async () => {
    const path = await dialogs.open({ directory: true }).catch(() => null);
    if (typeof path === "string" && path !== "") set({ customPath: path });
  };
  return (
    <div className="folder-form">
      <label className="form-label" htmlFor="folder-name">
        {t("folders.form.name")}
      </label>
      <input
        id="folder-name"
        className="text-field"
        autoFocus
        autoComplete="off"
        placeholder={t("folders.form.namePlaceholder")}
        value={state.name}
        onChange={(event) => set({ name: event.currentTarget.value })}
      />
      <p className="form-label">{t("folders.form.color")}</p>
      <Swatches value={state.color} onPick={(color) => set({ color })} label={t("folders.form.color")} />
      {hasGlows && (
        <>
          <p className="form-label">{t("folders.form.fill")}</p>
          <div className="segmented" role="radiogroup" aria-label={t("folders.form.fill")}>
            {(["solid", "blur"] as const).map((fill) => (
              <button
                key={fill}
                type="button"
                role="radio"
                aria-checked={state.fill === fill}
                className={["segment", state.fill === fill ? "segment-on" : ""].filter(Boolean).join(" ")}
                onClick={() => set({ fill })}
              >
                {t(`folders.form.fill_${fill}`)}
              </button>
            ))}
          </div>
        </>
      )}
      <p className="form-label">{t("folders.form.iconColor")}</p>
      <Swatches value={state.iconColor} onPick={(iconColor) => set({ iconColor })} label={t("folders.form.iconColor")} />
      <p className="form-label">{t("folders.form.icon")}</p>
      <div className="folder-icons" role="radiogroup" aria-label={t("folders.form.icon")}>
        {FOLDER_ICONS.map((name) => {
          const Icon = FOLDER_ICON_COMPONENTS[name];
          return (
            <button
              key={name}
              type="button"
              role="radio"
              aria-checked={state.icon === name}
              aria-label={name}
              title={name}
              className={["folder-icon-choice", state.icon === name ? "segment-on" : ""].filter(Boolean).join(" ")}
              onClick={() => set({ icon: name })}
            >
              <Icon size={16} />
            </button>
          );
        })}
      </div>
      <p className="form-label">{t("folders.form.location")}</p>
      <div className="folder-location">
        <code className="folder-path" data-testid="folder-path">{hasPath ? state.customPath : t("folders.form.defaultLocation")}</code>
        {hasPath && (
          <button type="button" className="button" onClick={() => set({ customPath: "" })}>
            {t("folders.form.clear")}
          </button>
        )}
        <button type="button" className="button" onClick={() => void pickFolder()}>
          {hasPath ? t("folders.form.changeFolder") : t("folders.form.chooseFolder")}
        </button>
      </div>
      <p className="modal-note">{customPathHasOverride ? t("folders.form.locationHelpOverride") : t("folders.form.locationHelp")}</p>
    </div>
  );
}
