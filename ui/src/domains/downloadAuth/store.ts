import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import type { DownloadAuthStatus } from "./model";

export type { DownloadAuthStatus };

export const NOTHING_SET: DownloadAuthStatus = { cookiesSet: false, twitchTokenSet: false };

/** True once the first read answered or failed (at once outside the shell). */
export const downloadAuthLoaded = valueStore<boolean>(!insideShell());

export const downloadAuthStore = coreStore<DownloadAuthStatus>({
  read: () =>
    invoke<DownloadAuthStatus>("get_download_auth_status").finally(() => downloadAuthLoaded.set(true)),
  event: "download-auth://changed",
  initial: NOTHING_SET,
  failure: "get_download_auth_status failed",
});
