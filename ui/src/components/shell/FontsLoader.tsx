import { useEffect, useRef } from "react";
import { fileUrl } from "../../core/shell";
import { useFonts } from "../../domains/fonts/hooks";
import { fontFilePath } from "../../domains/fonts/model";

/** Keeps one browser font face per user font, under the font's synthetic family. */
export function FontsLoader() {
  const { fonts, fontsPath, loaded } = useFonts();
  // family → the face registered for it, or the source that failed to load
  const faces = useRef(new Map<string, { source: string; face: FontFace | null }>());

  useEffect(() => {
    if (!loaded || typeof FontFace === "undefined" || !document.fonts) return;
    const wanted = new Map(fonts.map((font) => [font.syntheticFamily, font]));
    for (const [family, entry] of faces.current) {
      if (wanted.has(family)) continue;
      if (entry.face) document.fonts.delete(entry.face);
      faces.current.delete(family);
    }
    for (const font of fonts) {
      const source = fileUrl(fontFilePath(fontsPath, font.file));
      if (faces.current.get(font.syntheticFamily)?.source === source) continue;
      const entry = { source, face: null as FontFace | null };
      faces.current.set(font.syntheticFamily, entry);
      fetch(source)
        .then((response) => {
          if (!response.ok) throw new Error(`HTTP ${response.status}`);
          return response.arrayBuffer();
        })
        .then((bytes) => new FontFace(font.syntheticFamily, bytes).load())
        .then(
          (face) => {
            // The list may have moved on while the file loaded.
            if (faces.current.get(font.syntheticFamily) !== entry) return;
            entry.face = face;
            document.fonts.add(face);
          },
          (error: unknown) => console.error(`font ${font.name} (${font.syntheticFamily}) failed to load`, error),
        );
    }
  }, [fonts, fontsPath, loaded]);

  return null;
}
