import { valueStore } from "../../core/store";
import { readTheme, systemPrefersDark, type Theme } from "./model";

/** The chosen theme of this window. */
export const themeStore = valueStore<Theme>(readTheme());

/** Whether the system asks for dark colours right now. */
export const systemDarkStore = valueStore<boolean>(systemPrefersDark());
