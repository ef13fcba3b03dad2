import { afterEach, describe, expect, it, vi } from "vitest";
import { OS_MARKER_SCRIPT, THEME_PRESET_SCRIPT } from "./preflight";

// The scripts ship as text, so run them exactly as the page would.
const run = (source: string) => new Function(source)();
const root = document.documentElement;

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  window.localStorage.clear();
  root.className = "";
  root.removeAttribute("style");
  root.removeAttribute("data-os");
});

describe("platform marker", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "linux"],
    ["Mozilla/5.0 (X11; FreeBSD amd64) AppleWebKit/605.1.15", "linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15", "macos"],
    ["something MACINTOSH-like on Linux", "macos"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "windows"],
    ["", "windows"],
  ])("%j gives %s", (userAgent, os) => {
    vi.spyOn(window.navigator, "userAgent", "get").mockReturnValue(userAgent);
    run(OS_MARKER_SCRIPT);
    expect(root.getAttribute("data-os")).toBe(os);
  });
});

describe("theme preset", () => {
  const prefersDark = (dark: boolean) =>
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: dark && query === "(prefers-color-scheme: dark)" }));

  it("applies a stored theme and replaces the previous class", () => {
    root.classList.add("dark");
    window.localStorage.setItem("theme", "light");
    prefersDark(true);
    run(THEME_PRESET_SCRIPT);
    expect([...root.classList]).toEqual(["light"]);
    expect(root.style.colorScheme).toBe("light");
  });

  it("follows the system for 'system', a missing key and an unknown value", () => {
    prefersDark(true);
    for (const stored of ["system", null, "sepia"]) {
      window.localStorage.clear();
      if (stored !== null) window.localStorage.setItem("theme", stored);
      run(THEME_PRESET_SCRIPT);
      expect([...root.classList]).toEqual(["dark"]);
      expect(root.style.colorScheme).toBe("dark");
    }
  });

  it("survives a throwing storage and a missing matchMedia", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.stubGlobal("matchMedia", undefined);
    expect(() => run(THEME_PRESET_SCRIPT)).not.toThrow();
    expect([...root.classList]).toEqual(["light"]);
  });
});
