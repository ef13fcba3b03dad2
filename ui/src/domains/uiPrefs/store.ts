import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore, type ValueStore } from "../../core/store";
import { defaultUiPrefs, type UiPrefs } from "./model";

/** True once `get_ui_prefs` has answered or refused (and always outside the shell). */
export const uiPrefsLoaded = valueStore<boolean>(false);

const finishLoad = () => uiPrefsLoaded.set(true);

const fromCore = coreStore<UiPrefs>({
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

// Outside the shell the preferences live in the page only.
const local = valueStore<UiPrefs>(defaultUiPrefs());
const current = () => (insideShell() ? fromCore : local);

/** The last preferences the core announced (inside the shell), else the page's own. */
export const uiPrefsStore: ValueStore<UiPrefs> = {
  get: () => current().get(),
  set: (next) => current().set(next),
  update: (change) => current().update(change),
  subscribe(notify) {
    const stops = [fromCore.subscribe(notify), local.subscribe(notify)];
    return () => stops.forEach((stop) => stop());
  },
};
