import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";

// The built-in caption fonts, copied into "/fonts/" at build time from
// installed packages; nothing is downloaded. The family names are the ones the
// caption styles and the core's renderer look up in "/fonts/manifest.json".
interface CaptionFont {
  family: string;
  file: string;
  /** Where the TrueType file comes from, relative to the ui folder or absolute. */
  source: string;
  license: string;
  /** The package that provides it, named in the error when it is missing. */
  origin: string;
}

const expo = (pkg: string, name: string): Pick<CaptionFont, "source" | "license" | "origin"> => ({
  source: `node_modules/@expo-google-fonts/${pkg}/400Regular/${name}_400Regular.ttf`,
  license: `node_modules/@expo-google-fonts/${pkg}/LICENSE_FONT`,
  origin: `npm package @expo-google-fonts/${pkg} (npm ci)`,
});

export const CAPTION_FONTS: CaptionFont[] = [
  {
    family: "Inter Variable",
    file: "inter.ttf",
    source: "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf",
    license: "/usr/share/doc/fonts-inter-variable/copyright",
    origin: "Debian package fonts-inter-variable (scripts/setup.sh)",
  },
  { family: "Roboto", file: "roboto.ttf", ...expo("roboto", "Roboto") },
  { family: "Poppins", file: "poppins.ttf", ...expo("poppins", "Poppins") },
  { family: "Montserrat Variable", file: "montserrat.ttf", ...expo("montserrat", "Montserrat") },
  { family: "Bebas Neue", file: "bebas-neue.ttf", ...expo("bebas-neue", "BebasNeue") },
  { family: "Oswald Variable", file: "oswald.ttf", ...expo("oswald", "Oswald") },
  { family: "Anton", file: "anton.ttf", ...expo("anton", "Anton") },
  { family: "Bangers", file: "bangers.ttf", ...expo("bangers", "Bangers") },
  { family: "Playfair Display Variable", file: "playfair-display.ttf", ...expo("playfair-display", "PlayfairDisplay") },
  { family: "Lobster", file: "lobster.ttf", ...expo("lobster", "Lobster") },
  { family: "Pacifico", file: "pacifico.ttf", ...expo("pacifico", "Pacifico") },
  { family: "Caveat Variable", file: "caveat.ttf", ...expo("caveat", "Caveat") },
  { family: "Permanent Marker", file: "permanent-marker.ttf", ...expo("permanent-marker", "PermanentMarker") },
];

const TRUETYPE_TAGS = ["00010000", "74727565"]; // version 1.0, "true"

function readFont(root: string, font: CaptionFont): Buffer {
  const path = font.source.startsWith("/") ? font.source : join(root, font.source);
  if (!existsSync(path)) throw new Error(`caption font ${font.family}: ${path} is missing; install the ${font.origin}`);
  const bytes = readFileSync(path);
  if (!TRUETYPE_TAGS.includes(bytes.subarray(0, 4).toString("hex"))) {
    throw new Error(`caption font ${font.family}: ${path} is not a TrueType file`);
  }
  return bytes;
}

/** "/fonts/manifest.json": each family to its file under "/fonts/". */
export function fontsManifest(): Record<string, string> {
  return Object.fromEntries(CAPTION_FONTS.map((font) => [font.family, `/fonts/${font.file}`]));
}

/** Every file under "/fonts/": the manifest, the fonts and their licences. */
export function fontFiles(root: string): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  files.set("fonts/manifest.json", Buffer.from(JSON.stringify(fontsManifest(), null, 2) + "\n"));
  for (const font of CAPTION_FONTS) {
    files.set(`fonts/${font.file}`, readFont(root, font));
    const license = font.license.startsWith("/") ? font.license : join(root, font.license);
    if (existsSync(license)) files.set(`fonts/licenses/${font.file.replace(/\.ttf$/, ".txt")}`, readFileSync(license));
  }
  return files;
}

const CONTENT_TYPES: Record<string, string> = { ".json": "application/json", ".ttf": "font/ttf", ".txt": "text/plain" };

export function captionFontsPlugin(): Plugin {
  let root = process.cwd();
  return {
    name: "quorvanto-caption-fonts",
    configResolved(config) {
      root = config.root;
    },
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = (request.url ?? "").split("?")[0]!.replace(/^\//, "");
        if (!path.startsWith("fonts/")) return next();
        const bytes = fontFiles(root).get(decodeURIComponent(path));
        if (!bytes) return next();
        response.setHeader("Content-Type", CONTENT_TYPES[path.slice(path.lastIndexOf("."))] ?? "application/octet-stream");
        response.end(bytes);
      });
    },
    generateBundle() {
      for (const [fileName, source] of fontFiles(root)) this.emitFile({ type: "asset", fileName, source });
    },
  };
}
