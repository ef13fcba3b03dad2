// The built-in fonts the editor offers before the user's own: the families the app serves under
// "/fonts/" (see build/fonts.ts), as CSS family texts.
import type { SavedFont } from "./model";

export interface EditorFont {
  family: string;
  label: string;
}

export const EDITOR_FONTS: readonly EditorFont[] = [
  { family: "'Oswald Variable'", label: "Oswald" },
  { family: "'Inter Variable'", label: "Inter" },
  { family: "'Roboto'", label: "Roboto" },
  { family: "'Poppins'", label: "Poppins" },
  { family: "'Montserrat Variable'", label: "Montserrat" },
  { family: "'Bebas Neue'", label: "Bebas Neue" },
  { family: "'Anton'", label: "Anton" },
  { family: "'Bangers'", label: "Bangers" },
  { family: "'Playfair Display Variable'", label: "Playfair Display" },
  { family: "'Lobster'", label: "Lobster" },
  { family: "'Pacifico'", label: "Pacifico" },
  { family: "'Caveat Variable'", label: "Caveat" },
  { family: "'Permanent Marker'", label: "Permanent Marker" },
];

/** The built-in fonts, then the user's (by their synthetic family), then a current family neither lists. */
export function fontChoices(userFonts: readonly SavedFont[], current?: string): EditorFont[] {
  const choices: EditorFont[] = [...EDITOR_FONTS, ...userFonts.map((font) => ({ family: `'${font.syntheticFamily}'`, label: font.name }))];
  if (current && !choices.some((choice) => choice.family === current)) choices.push({ family: current, label: current.replace(/^(['"])(.*)\1$/, "$2") });
  return choices;
}
