/** The beginning of the core's explanation when a site refused the configured cookies. */
export const COOKIE_FAILURE_PREFIX = "Não foi possível autenticar com os cookies";

export const isCookieFailure = (reason: string | null | undefined): boolean =>
  typeof reason === "string" && reason.startsWith(COOKIE_FAILURE_PREFIX);
