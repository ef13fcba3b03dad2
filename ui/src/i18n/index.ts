// Translation set-up: one namespace, the Portuguese table first and English as
// the fallback for missing keys and for every language we do not ship.

import i18next, { type i18n as I18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { readText, STORAGE_KEYS, writeText } from "../core/storage";
import { en } from "./en";
import { pt } from "./pt";

export const SUPPORTED_LNGS = ["pt", "en"] as const;
export type Language = (typeof SUPPORTED_LNGS)[number];

export const FALLBACK_LNG: Language = "en";

const isLanguage = (code: string): code is Language => (SUPPORTED_LNGS as readonly string[]).includes(code);

/** "pt-BR" → "pt"; the detector hands every found code through this. */
export const languagePart = (code: string): string => code.split(/[-_]/)[0]!.toLowerCase();

/**
 * A translation instance that finds its language in local storage, then in the
 * browser's languages, and writes its choice back to local storage.
 */
export function createI18n(): I18n {
  const instance = i18next.createInstance();
  const detector = new LanguageDetector();
  // Stored through the interface's own storage helpers, which survive a storage that throws.
  detector.addDetector({
    name: "quorvantoStorage",
    lookup: () => readText(STORAGE_KEYS.language) ?? undefined,
    cacheUserLanguage: (language: string) => void writeText(STORAGE_KEYS.language, language),
  });
  void instance
    .use(detector)
    .use(initReactI18next)
    .init({
      // Copies: i18next adds resources into the objects it is given.
      resources: { pt: { translation: structuredClone(pt) }, en: { translation: structuredClone(en) } },
      supportedLngs: [...SUPPORTED_LNGS],
      fallbackLng: FALLBACK_LNG,
      load: "languageOnly",
      initAsync: false,
      returnNull: false,
      // React escapes what it renders; the tables hold plain text.
      interpolation: { escapeValue: false },
      detection: {
        order: ["quorvantoStorage", "navigator"],
        caches: ["quorvantoStorage"],
        convertDetectedLanguage: languagePart,
      },
    });
  return instance;
}

/** The page's translation instance. */
export const i18n = createI18n();

export function activeLanguage(instance: I18n = i18n): Language {
  const code = languagePart(instance.resolvedLanguage ?? instance.language ?? FALLBACK_LNG);
  return isLanguage(code) ? code : FALLBACK_LNG;
}

/** The entry of `SUPPORTED_LNGS` after the given one (wrapping around). */
export function nextLanguage(current: string): Language {
  const index = SUPPORTED_LNGS.indexOf(languagePart(current) as Language);
  return SUPPORTED_LNGS[(index + 1) % SUPPORTED_LNGS.length]!;
}

export function switchLanguage(instance: I18n = i18n): Promise<unknown> {
  return instance.changeLanguage(nextLanguage(activeLanguage(instance)));
}

/** The two-letter code sent to the core with requests that answer in a language. */
export function requestLocale(instance: I18n = i18n): string {
  const code = (instance.language ?? "").slice(0, 2);
  return code.length === 2 ? code : "en";
}
