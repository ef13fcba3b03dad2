import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { AUTH_VALIDATION_MS, SIGNED_OUT, type AuthStatus } from "./model";

/** The session has been refreshed once, or waiting for it took long enough. */
export const authValidated = valueStore<boolean>(!insideShell());

let refreshed = false;

// After the first answer the session is refreshed once with the account service.
function refreshOnce(): void {
  if (refreshed) return;
  refreshed = true;
  invoke<AuthStatus>("auth_refresh")
    .catch((error: unknown) => console.warn("auth_refresh failed", error))
    .finally(() => authValidated.set(true));
}

export const authStore = coreStore<AuthStatus>({
  read: () =>
    invoke<AuthStatus>("auth_get_state").then((state) => {
      refreshOnce();
      return state;
    }),
  event: "auth://state-changed",
  initial: SIGNED_OUT,
  failure: "auth_get_state failed",
});

let validationStarted = false;

export function startAuthValidation(): void {
  if (validationStarted) return;
  validationStarted = true;
  if (!insideShell()) {
    authValidated.set(true);
    return;
  }
  const elapsed = typeof performance === "undefined" ? 0 : performance.now();
  window.setTimeout(() => authValidated.set(true), Math.max(0, AUTH_VALIDATION_MS - elapsed));
}
