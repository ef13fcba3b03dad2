import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { IDLE_UPDATER, UPDATER_VALIDATION_MS, updaterSettled, type ReleaseNotes, type UpdaterStatus } from "./model";

export const updaterStore = coreStore<UpdaterStatus>({
  read: () => invoke<UpdaterStatus>("updater_get_state"),
  event: "updater://state-changed",
  initial: IDLE_UPDATER,
  failure: "updater_get_state failed",
});

/** The start-up check has said something, or waiting for it took long enough. */
export const updaterValidated = valueStore<boolean>(!insideShell());

let validationStarted = false;

export function startUpdaterValidation(): void {
  if (validationStarted) return;
  validationStarted = true;
  if (!insideShell()) {
    updaterValidated.set(true);
    return;
  }
  const check = () => {
    if (updaterSettled(updaterStore.get())) updaterValidated.set(true);
  };
  updaterStore.subscribe(check);
  check();
  const elapsed = typeof performance === "undefined" ? 0 : performance.now();
  window.setTimeout(() => updaterValidated.set(true), Math.max(0, UPDATER_VALIDATION_MS - elapsed));
}

/** The notes of the latest release, asked once per page. */
export const releaseNotesStore = valueStore<ReleaseNotes | null>(null);

let notesAsked = false;

export function loadReleaseNotes(): void {
  if (notesAsked || !insideShell()) return;
  notesAsked = true;
  invoke<ReleaseNotes | null>("updater_release_notes").then(
    (notes) => releaseNotesStore.set(notes && typeof notes === "object" ? notes : null),
    (error: unknown) => console.error("updater_release_notes failed", error),
  );
}
