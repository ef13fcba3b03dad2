import { invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { defaultUiPrefs, type UiPrefs } from "./model";

/** True once `get_ui_prefs` has answered or refused (and always outside the shell). */
export const uiPrefsLoaded = valueStore<boolean>(false);

const finishLoad = () => uiPrefsLoaded.set(true);

export const uiPrefsStore = coreStore<UiPrefs>({
  read: () =>
    invoke<UiPrefs>("get_ui_prefs").then(
      (prefs) => {
        finishLoad();
        return { ...defaultUiPrefs(), ...prefs };
      },
      (error: unknown) => {
        finishLoad();
        return Promise.reject(error);
      },
    ),
  event: "ui-prefs://changed",
  fromEvent: (prefs) => ({ ...defaultUiPrefs(), ...prefs }),
  initial: defaultUiPrefs(),
  failure: "get_ui_prefs failed",
});
