import { useEffect, useState } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { DownloadAuthStatus } from "./model";
import { downloadAuthLoaded, downloadAuthStore } from "./store";

/** Stores the text of an exported cookies file. */
export const setCookies = (content: string) => invoke<void>("set_cookies", { content });

export const setCookiesFromPath = (path: string) => invoke<void>("set_cookies_from_path", { path });
export const clearCookies = () => invoke<void>("clear_cookies");
export const setTwitchToken = (token: string) => invoke<void>("set_twitch_token", { token });
export const clearTwitchToken = () => invoke<void>("clear_twitch_token");

export const downloadAuthCommands = { setCookies, setCookiesFromPath, clearCookies, setTwitchToken, clearTwitchToken };

export interface DownloadAuthApi {
  status: DownloadAuthStatus;
  loaded: boolean;
  setCookies: typeof setCookies;
  setCookiesFromPath: typeof setCookiesFromPath;
  clearCookies: typeof clearCookies;
  setTwitchToken: typeof setTwitchToken;
  clearTwitchToken: typeof clearTwitchToken;
}

/** The download credentials: whether each is set, and the commands that change them. */
export function useDownloadAuth(): DownloadAuthApi {
  const status = useStore(downloadAuthStore);
  const loaded = useStore(downloadAuthLoaded);
  return { status, loaded, ...downloadAuthCommands };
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
