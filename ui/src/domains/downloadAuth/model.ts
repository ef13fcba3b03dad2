/** The beginning of the core's explanation when a site refused the configured cookies. */
export const COOKIE_FAILURE_PREFIX = "Não foi possível autenticar com os cookies";

export const isCookieFailure = (reason: string | null | undefined): boolean =>
  typeof reason === "string" && reason.startsWith(COOKIE_FAILURE_PREFIX);

/** What the core says of the saved credentials; both false until its first answer. */
export interface DownloadAuthStatus {
  cookiesSet: boolean;
  twitchTokenSet: boolean;
}

export const COOKIES_EXTENSION_CHROME = "https://chromewebstore.google.com/detail/get-cookiestxt-locally/cclelndahbckbenkjhflpdbgdldlbecc";
export const COOKIES_EXTENSION_FIREFOX = "https://addons.mozilla.org/firefox/addon/get-cookies-txt-locally/";

/** The picker's browsers in display order, each with the store it installs from. */
export const COOKIE_BROWSERS = [
  { name: "Chrome", store: "chrome" },
  { name: "Edge", store: "chrome" },
  { name: "Brave", store: "chrome" },
  { name: "Opera", store: "chrome" },
  { name: "Vivaldi", store: "chrome" },
  { name: "Firefox", store: "firefox" },
  { name: "Zen", store: "firefox" },
  { name: "LibreWolf", store: "firefox" },
  { name: "Waterfox", store: "firefox" },
  { name: "Floorp", store: "firefox" },
] as const;

/** A path the guided setup takes as a cookies file. */
export const isCookiesPath = (path: string): boolean => path.toLowerCase().endsWith(".txt");
