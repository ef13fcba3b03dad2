import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import { downloadAuthLoaded, downloadAuthStore, type DownloadAuthStatus } from "./store";

/** Stores the text of an exported cookies file. */
export const setCookies = (content: string) => invoke<void>("set_cookies", { content });

export const setCookiesFromPath = (path: string) => invoke<void>("set_cookies_from_path", { path });
export const clearCookies = () => invoke<void>("clear_cookies");
export const setTwitchToken = (token: string) => invoke<void>("set_twitch_token", { token });
export const clearTwitchToken = () => invoke<void>("clear_twitch_token");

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
  return { status, loaded, setCookies, setCookiesFromPath, clearCookies, setTwitchToken, clearTwitchToken };
}
