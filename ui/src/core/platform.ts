// The platform marker: the same test as the pre-paint script that sets
// `data-os` on the document element.

export type OS = "macos" | "linux" | "windows";

export function detectOS(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): OS {
  if (/mac/i.test(userAgent)) return "macos";
  if (/Linux|X11/.test(userAgent)) return "linux";
  return "windows";
}

export const isMacOS = (): boolean => detectOS() === "macos";

/** The platform of this page ("windows" when there is no browser, as when prerendering). */
export function useOS(): OS {
  return typeof navigator === "undefined" ? "windows" : detectOS();
}
