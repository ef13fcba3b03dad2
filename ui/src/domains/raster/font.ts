// Makes sure the face a font text names is ready before the canvas draws with it:
// the built-in caption fonts are registered from "/fonts/manifest.json" on first use.

let manifest: Promise<Record<string, string>> | null = null;
const registered = new Map<string, Promise<void>>();

function builtInFonts(): Promise<Record<string, string>> {
  manifest ??= fetch("/fonts/manifest.json")
    .then((response) => (response.ok ? (response.json() as Promise<Record<string, string>>) : {}))
    .catch(() => ({}));
  return manifest;
}

/** The first family of a CSS font text ("italic 700 56px 'Oswald Variable', sans-serif" → "Oswald Variable"). */
export function fontFamilyOf(font: string): string {
  const match = /\d(?:\.\d+)?px(?:\/\S+)?\s+(.+)$/.exec(font.trim());
  const families = (match ? match[1]! : font).split(",");
  return families[0]!.trim().replace(/^(['"])(.*)\1$/, "$2");
}

export async function ensureFontLoaded(font: string): Promise<void> {
  if (typeof document === "undefined" || !document.fonts) return;
  const family = fontFamilyOf(font);
  const source = (await builtInFonts())[family];
  if (source && typeof FontFace !== "undefined") {
    if (!registered.has(family)) {
      registered.set(
        family,
        new FontFace(family, `url(${source})`)
          .load()
          .then((face) => {
            document.fonts.add(face);
          })
          .catch((error: unknown) => console.error(`caption font ${family} failed to load`, error)),
      );
    }
    await registered.get(family);
  }
  try {
    await document.fonts.load(font);
  } catch {
    // A family the page does not know draws in the fallback face.
  }
}

/** The family names of the built-in fonts. */
export async function builtInFontNames(): Promise<string[]> {
  return Object.keys(await builtInFonts()).sort((a, b) => a.localeCompare(b));
}
