import { invoke } from "../../core/bridge";
import { coreStore } from "../../core/store";
import { NO_FONTS, type FontsState, type SavedFont } from "./model";

export const fontsStore = coreStore<FontsState, SavedFont[]>({
  read: () =>
    Promise.all([invoke<SavedFont[]>("list_fonts"), invoke<string>("get_fonts_path")]).then(([fonts, fontsPath]) => ({
      fonts: Array.isArray(fonts) ? fonts : [],
      fontsPath: typeof fontsPath === "string" ? fontsPath : "",
      loaded: true,
    })),
  event: "fonts://changed",
  fromEvent: (fonts, current) => ({ ...current, fonts: Array.isArray(fonts) ? fonts : [] }),
  initial: NO_FONTS,
  outside: { ...NO_FONTS, loaded: true },
  failure: "fonts initial load failed",
});
