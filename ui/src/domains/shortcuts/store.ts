import { valueStore } from "../../core/store";
import { readShortcuts, type Shortcuts } from "./model";

/** One shortcut state per window, shared by every user of the hook. */
export const shortcutsStore = valueStore<Shortcuts>(readShortcuts());
