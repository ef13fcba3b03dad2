// Whether a Zernio key is saved. The key itself never comes back from the core.
import { insideShell, invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";

export interface ZernioStatus {
  keySet: boolean;
}

/** The check of a key against the service, shared by the key screens. */
export type KeyCheckStatus = "idle" | "loading" | "ok" | "unauthorized" | "error";

interface KnownStatus extends ZernioStatus {
  /** True once the first read answered or failed (at once outside the shell). */
  loaded: boolean;
}

// Loaded and keySet change together, so no screen sees "loaded without a key" before the answer lands.
const zernioStatusStore = coreStore<KnownStatus, ZernioStatus>({
  read: () =>
    invoke<ZernioStatus>("get_zernio_status").then(
      (answer) => ({ keySet: answer?.keySet === true, loaded: true }),
      (reason: unknown) => {
        console.error("get_zernio_status failed", reason);
        return { keySet: false, loaded: true };
      },
    ),
  event: "zernio-auth://changed",
  fromEvent: (payload) => ({ keySet: payload?.keySet === true, loaded: true }),
  initial: { keySet: false, loaded: false },
  outside: { keySet: false, loaded: true },
});

/** Saves a key as typed (the core trims it); nothing outside the shell. */
export const setZernioKey = (key: string): Promise<void> => (insideShell() ? invoke<void>("set_zernio_key", { key }) : Promise.resolve());

export const clearZernioKey = (): Promise<void> => (insideShell() ? invoke<void>("clear_zernio_key") : Promise.resolve());

export interface ZernioStatusApi {
  keySet: boolean;
  loaded: boolean;
  setKey(key: string): Promise<void>;
  clearKey(): Promise<void>;
}

export function useZernioStatus(): ZernioStatusApi {
  const status = useStore(zernioStatusStore);
  return { keySet: status.keySet, loaded: status.loaded, setKey: setZernioKey, clearKey: clearZernioKey };
}
