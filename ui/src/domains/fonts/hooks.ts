import { invoke } from "../../core/bridge";
import { readFileBase64 } from "../../core/fileData";
import { useStore } from "../../core/store";
import { fileExtension, type SavedFont } from "./model";
import { fontsStore } from "./store";

export async function saveFontFromFile(name: string, file: File): Promise<SavedFont> {
  const base64Data = await readFileBase64(file);
  return invoke<SavedFont>("save_font", { name, ext: fileExtension(file.name), base64Data });
}

export const deleteFont = (id: string) => invoke<void>("delete_font", { id });
export const renameFont = (id: string, newName: string) => invoke<void>("rename_font", { id, newName });

export function useFonts() {
  const { fonts, fontsPath, loaded } = useStore(fontsStore);
  return { fonts, fontsPath, loaded, saveFontFromFile, deleteFont, renameFont };
}
