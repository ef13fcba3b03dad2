import { useCallback, useEffect, useRef } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import { VOLUME_SAVE_DELAY_MS, type UiPrefs } from "./model";
import { uiPrefsLoaded, uiPrefsStore } from "./store";

/**
 * Sends the whole record. Inside the shell the new value shows only when the
 * core's change event comes back; outside it is applied here.
 */
export function setUiPrefs(next: UiPrefs): Promise<void> {
  if (!insideShell()) {
    uiPrefsStore.set(next);
    return Promise.resolve();
  }
  return invoke<void>("set_ui_prefs", { uiPrefs: next }).catch((error: unknown) => {
    // The shown value stays as it was; nothing to tell the user.
    console.error("set_ui_prefs failed", error);
  });
}

/** Sends the whole record and passes a refusal on, for screens that show it. */
export function saveUiPrefs(next: UiPrefs): Promise<void> {
  if (!insideShell()) {
    uiPrefsStore.set(next);
    return Promise.resolve();
  }
  return invoke<void>("set_ui_prefs", { uiPrefs: next });
}

export interface UiPrefsApi {
  prefs: UiPrefs;
  loaded: boolean;
  setUiPrefs: typeof setUiPrefs;
}

export function useUiPrefs(): UiPrefsApi {
  const prefs = useStore(uiPrefsStore);
  const loaded = useStore(uiPrefsLoaded);
  return { prefs, loaded: loaded || !insideShell(), setUiPrefs };
}

/**
 * A callback for a player's volume changes: with saveListPreviewVolume on, the
 * last volume is stored as listPreviewVolume 400 ms after the last change.
 */
export function useVolumePersist(): (volume: number, muted: boolean) => void {
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return useCallback((volume: number) => {
    if (!uiPrefsStore.get().saveListPreviewVolume) return;
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      const current = uiPrefsStore.get();
      if (current.saveListPreviewVolume) void setUiPrefs({ ...current, listPreviewVolume: volume });
    }, VOLUME_SAVE_DELAY_MS);
  }, []);
}
