// A layer card's own look: the text style of a text card, the shape style of a
// shape card, the image settings of a media card.
import { useTranslation } from "react-i18next";
import { SHAPE_VARIANTS } from "../../domains/editor/layerRaster";

type Style = Record<string, unknown>;

const num = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
const str = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

export function Slider({ label, value, min, max, step = 1, shown, onChange }: { label: string; value: number; min: number; max: number; step?: number; shown?: string; onChange(value: number): void }) {
  return (
    <label className="automation-field">
      <span>
        {label} <small className="automation-muted">{shown ?? value}</small>
      </span>
      <input type="range" aria-label={label} min={min} max={max} step={step} value={value} onChange={(event) => onChange(Number(event.target.value))} />
    </label>
  );
}

export function ColorInput({ label, value, onChange }: { label: string; value: string; onChange(value: string): void }) {
  return (
    <label className="automation-field automation-color">
      <span>{label}</span>
      <input type="color" aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}

const FONT_FAMILIES = ["sans-serif", "serif", "monospace"];
const WEIGHTS = [400, 600, 700, 800];
const ALIGNS = ["left", "center", "right"] as const;

/** The user's fonts, by the family the interface draws them with. */
export interface FontChoice {
  family: string;
  label: string;
}

export function TextStyleControls({ style, fonts = [], words = true, onChange }: {
  style: Style;
  fonts?: readonly FontChoice[];
  /** Without it the words are typed elsewhere (a review has its own field). */
  words?: boolean;
  onChange(style: Style): void;
}) {
  const { t } = useTranslation();
  const set = (change: Style) => onChange({ ...style, ...change });
  const family = str(style.fontFamily, "sans-serif");
  const choices = new Map<string, string>(FONT_FAMILIES.map((name) => [name, name]));
  for (const font of fonts) choices.set(font.family, font.label);
  if (!choices.has(family)) choices.set(family, family);
  const families = [...choices.entries()];
  return (
    <div className="automation-style" data-testid="text-style">
      {words && (
        <label className="automation-field">
          <span>{t("automations.style.words")}</span>
          <textarea className="input" rows={2} value={str(style.text, "")} onChange={(event) => set({ text: event.target.value })} />
        </label>
      )}
      <label className="automation-field">
        <span>{t("automations.style.font")}</span>
        <select className="input" value={family} onChange={(event) => set({ fontFamily: event.target.value })}>
          {families.map(([name, label]) => (
            <option key={name} value={name}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <Slider label={t("automations.style.fontSize")} value={num(style.fontSize, 96)} min={24} max={240} onChange={(fontSize) => set({ fontSize })} />
      <label className="automation-field">
        <span>{t("automations.style.weight")}</span>
        <select className="input" value={num(style.fontWeight, 600)} onChange={(event) => set({ fontWeight: Number(event.target.value) })}>
          {WEIGHTS.map((weight) => (
            <option key={weight} value={weight}>
              {weight}
            </option>
          ))}
        </select>
      </label>
      <div className="automation-chips" role="radiogroup" aria-label={t("automations.style.align")}>
        {ALIGNS.map((align) => (
          <button key={align} type="button" role="radio" aria-checked={str(style.textAlign, "center") === align} className={`automation-chip${str(style.textAlign, "center") === align ? " is-on" : ""}`} onClick={() => set({ textAlign: align })}>
            {t(`automations.style.align_${align}`)}
          </button>
        ))}
      </div>
      <ColorInput label={t("automations.style.textColor")} value={str(style.textColor, "#ffffff")} onChange={(textColor) => set({ textColor })} />
      <Slider label={t("automations.style.borderWidth")} value={num(style.borderWidth, 0)} min={0} max={20} onChange={(borderWidth) => set({ borderWidth })} />
      <ColorInput label={t("automations.style.borderColor")} value={str(style.borderColor, "#000000")} onChange={(borderColor) => set({ borderColor })} />
    </div>
  );
}

export function ShapeStyleControls({ style, onChange }: { style: Style; onChange(style: Style): void }) {
  const { t } = useTranslation();
  const set = (change: Style) => onChange({ ...style, ...change });
  const radius = num(style.radiusTL, 0);
  return (
    <div className="automation-style" data-testid="shape-style">
      <label className="automation-field">
        <span>{t("automations.style.variant")}</span>
        <select className="input" value={str(style.variant, "rectangle")} onChange={(event) => set({ variant: event.target.value })}>
          {SHAPE_VARIANTS.map((variant) => (
            <option key={variant} value={variant}>
              {t(`automations.style.variant_${variant}`)}
            </option>
          ))}
        </select>
      </label>
      <ColorInput label={t("automations.style.color")} value={str(style.color, "#3b82f6")} onChange={(color) => set({ color })} />
      <Slider
        label={t("automations.style.radius")}
        value={Math.round(radius * 100)}
        shown={`${Math.round(radius * 100)}%`}
        min={0}
        max={50}
        onChange={(percent) => {
          const value = percent / 100;
          set({ radiusTL: value, radiusTR: value, radiusBR: value, radiusBL: value });
        }}
      />
      <Slider label={t("automations.style.borderWidth")} value={num(style.borderWidth, 0)} min={0} max={20} onChange={(borderWidth) => set({ borderWidth })} />
      <ColorInput label={t("automations.style.borderColor")} value={str(style.borderColor, "#000000")} onChange={(borderColor) => set({ borderColor })} />
    </div>
  );
}

export function ImageSettingsControls({ style, onChange }: { style: Style; onChange(style: Style): void }) {
  const { t } = useTranslation();
  const set = (change: Style) => onChange({ ...style, ...change });
  const radius = num(style.borderRadius, 0);
  return (
    <div className="automation-style" data-testid="image-style">
      <Slider label={t("automations.style.radius")} value={Math.round(radius * 100)} shown={`${Math.round(radius * 100)}%`} min={0} max={50} onChange={(percent) => set({ borderRadius: percent / 100 })} />
      <Slider label={t("automations.style.borderWidth")} value={num(style.borderWidth, 0)} min={0} max={20} onChange={(borderWidth) => set({ borderWidth })} />
      <ColorInput label={t("automations.style.borderColor")} value={str(style.borderColor, "#000000")} onChange={(borderColor) => set({ borderColor })} />
    </div>
  );
}
