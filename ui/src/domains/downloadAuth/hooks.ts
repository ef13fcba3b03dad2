import { useEffect, useState } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { coreStore, useStore, valueStore } from "../../core/store";
import type { DownloadAuthStatus } from "./model";

/** Stores the text of an exported cookies file. */
export const setCookies = (content: string) => invoke<void>("set_cookies", { content });

export const downloadAuthCommands = {
  setCookies,
  setCookiesFromPath: (path: string) => invoke<void>("set_cookies_from_path", { path }),
  clearCookies: () => invoke<void>("clear_cookies"),
  setTwitchToken: (token: string) => invoke<void>("set_twitch_token", { token }),
  clearTwitchToken: () => invoke<void>("clear_twitch_token"),
};

const NOTHING_SET: DownloadAuthStatus = { cookiesSet: false, twitchTokenSet: false };

const asStatus = (value: unknown): DownloadAuthStatus => {
  const record = (value ?? {}) as Partial<DownloadAuthStatus>;
  return { cookiesSet: record.cookiesSet === true, twitchTokenSet: record.twitchTokenSet === true };
};

// Loaded once the first answer came, refused or not; a refused read leaves nothing set, so the gate shows.
const downloadAuthLoaded = valueStore<boolean>(false);
const downloadAuthStore = coreStore<DownloadAuthStatus, unknown>({
  read: () =>
    invoke<unknown>("get_download_auth_status").then(
      (answer) => {
        downloadAuthLoaded.set(true);
        return asStatus(answer);
      },
      (error: unknown) => {
        downloadAuthLoaded.set(true);
        return Promise.reject(error);
      },
    ),
  event: "download-auth://changed",
  fromEvent: (payload) => {
    downloadAuthLoaded.set(true);
    return asStatus(payload);
  },
  initial: NOTHING_SET,
  failure: "get_download_auth_status failed",
});

export interface DownloadAuthApi {
  status: DownloadAuthStatus;
  loaded: boolean;
  setCookies(content: string): Promise<void>;
  setCookiesFromPath(path: string): Promise<void>;
  clearCookies(): Promise<void>;
  setTwitchToken(token: string): Promise<void>;
  clearTwitchToken(): Promise<void>;
}

export function useDownloadAuth(): DownloadAuthApi {
  const status = useStore(downloadAuthStore);
  const loaded = useStore(downloadAuthLoaded);
  return { status, loaded: loaded || !insideShell(), ...downloadAuthCommands };
}

/**
 * The credentials gate of a dialog: while the dialog is open inside the shell
 * and no cookies file is set, the guided setup stands in its place until it is
 * finished (saving cookies alone does not end it).
 */
export function useCookiesGate(open: boolean): { inSetup: boolean; finishSetup(): void } {
  const { status, loaded } = useDownloadAuth();
  const needed = open && loaded && insideShell() && !status.cookiesSet;
  // Once shown, the setup stays for this opening until it is finished.
  const [shown, setShown] = useState(false);
  const [finished, setFinished] = useState(false);
  useEffect(() => {
    if (!open) {
      setShown(false);
      setFinished(false);
    } else if (needed && !finished) setShown(true);
  }, [open, needed, finished]);
  return {
    inSetup: open && !finished && (shown || needed),
    finishSetup: () => setFinished(true),
  };
}
