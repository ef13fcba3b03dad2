import { Check, Monitor, Moon, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { activeLanguage, SUPPORTED_LNGS } from "../../i18n";
import { useTheme } from "../../domains/theme/hooks";
import type { Theme } from "../../domains/theme/model";
import { SettingsRow, SettingsSection } from "./parts";
import { ShortcutEditor } from "./ShortcutEditor";

const THEME_ICONS: Record<Theme, React.ReactNode> = {
  light: <Sun size={18} aria-hidden="true" />,
  dark: <Moon size={18} aria-hidden="true" />,
  system: <Monitor size={18} aria-hidden="true" />,
};

function languageName(code: string, t: (key: string) => string): string {
  return code === "pt" || code === "en" ? t(`languages.${code}`) : code.toUpperCase();
}

export function GeneralTab() {
  const { t, i18n } = useTranslation();
  const { theme, setTheme, themes } = useTheme();
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  const shownTheme: Theme = mounted ? theme : "system";
  const language = activeLanguage(i18n);

  return (
    <div className="general-tab">
      <SettingsSection title={t("settings.general.appearance")} description={t("settings.general.appearanceDescription")}>
        <SettingsRow label={t("settings.general.theme")}>
          <div className="theme-buttons" role="group" aria-label={t("settings.general.theme")}>
            {themes.map((value) => (
              <button
                key={value}
                type="button"
                className={value === shownTheme ? "theme-button active" : "theme-button"}
                aria-pressed={value === shownTheme}
                disabled={!mounted}
                onClick={() => setTheme(value)}
              >
                {THEME_ICONS[value]}
                {t(`theme.${value}`)}
              </button>
            ))}
          </div>
        </SettingsRow>
        <SettingsRow label={t("settings.general.language")}>
          <div className="segmented" role="group" aria-label={t("settings.general.language")}>
            {SUPPORTED_LNGS.map((code) => (
              <button
                key={code}
                type="button"
                className={code === language ? "segment active" : "segment"}
                aria-pressed={code === language}
                onClick={() => void i18n.changeLanguage(code)}
              >
                <span className="language-code">{code}</span>
                {languageName(code, t)}
                {code === language && <Check size={14} aria-hidden="true" />}
              </button>
            ))}
          </div>
        </SettingsRow>
      </SettingsSection>
      <section className="settings-section">
        <h3 className="section-heading">{t("settings.general.shortcuts")}</h3>
        <p className="muted small settings-section-description">{t("settings.general.shortcutsDescription")}</p>
        <ShortcutEditor />
      </section>
    </div>
  );
}
