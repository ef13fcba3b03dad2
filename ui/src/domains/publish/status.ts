// Whether a Zernio key is saved. The key itself never comes back from the core.
import { insideShell, invoke } from "../../core/bridge";
import { coreStore, useStore, valueStore } from "../../core/store";

export interface ZernioStatus {
  keySet: boolean;
}

/** The check of a key against the service, shared by the key screens. */
export type KeyCheckStatus = "idle" | "loading" | "ok" | "unauthorized" | "error";

/** True once the first read answered or failed (at once outside the shell). */
const zernioStatusLoaded = valueStore<boolean>(!insideShell());

const zernioStatusStore = coreStore<ZernioStatus>({
  read: () => invoke<ZernioStatus>("get_zernio_status").finally(() => zernioStatusLoaded.set(true)),
  event: "zernio-auth://changed",
  fromEvent: (payload: ZernioStatus) => ({ keySet: payload?.keySet === true }),
  initial: { keySet: false },
  failure: "get_zernio_status failed",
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
  const loaded = useStore(zernioStatusLoaded);
  return { keySet: status.keySet, loaded, setKey: setZernioKey, clearKey: clearZernioKey };
}
