/** A font the user added (`list_fonts`, payload list of "fonts://changed"). */
export interface SavedFont {
  id: string;
  name: string;
  file: string;
  /** The family name the interface registers the face under ("usr-" and the id). */
  syntheticFamily: string;
  createdAt: number;
}

export interface FontsState {
  fonts: SavedFont[];
  fontsPath: string;
  loaded: boolean;
}

export const NO_FONTS: FontsState = { fonts: [], fontsPath: "", loaded: false };

/** The font file's path: the fonts folder, "/", and the file with back-slashes turned into "/". */
export const fontFilePath = (fontsPath: string, file: string): string =>
  `${fontsPath.replace(/[\\/]+$/, "")}/${file}`.replace(/\\/g, "/");

/** The text after the file name's last ".", as `save_font` wants it. */
export const fileExtension = (fileName: string): string => {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
};
