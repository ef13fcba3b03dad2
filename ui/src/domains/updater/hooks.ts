import { useEffect } from "react";
import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { ReleaseNotes, UpdaterStatus } from "./model";
import { loadReleaseNotes, releaseNotesStore, startUpdaterValidation, updaterStore, updaterValidated } from "./store";

export const checkManual = () => invoke<void>("updater_check_manual");
export const installUpdate = () => invoke<void>("updater_install");
export const dismissLaunchBlock = () => invoke<void>("updater_dismiss_launch_block");

export interface UpdaterApi {
  snapshot: UpdaterStatus;
  validated: boolean;
  checkManual: typeof checkManual;
  install: typeof installUpdate;
  dismissLaunchBlock: typeof dismissLaunchBlock;
}

export function useUpdater(): UpdaterApi {
  const snapshot = useStore(updaterStore);
  const validated = useStore(updaterValidated);
  useEffect(startUpdaterValidation, []);
  return { snapshot, validated, checkManual, install: installUpdate, dismissLaunchBlock };
}

export function useReleaseNotes(): ReleaseNotes | null {
  useEffect(loadReleaseNotes, []);
  return useStore(releaseNotesStore);
}
