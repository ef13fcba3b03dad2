// The hooks component tests on the stand-in core share.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { removeCore } from "./standInCore";

/**
 * Portuguese texts (and `prepare` once), fresh modules for each test, and after each the page
 * unmounted by `unmount` and the stand-in core removed; local storage is cleared at the end.
 */
export function standInCoreHooks(unmount: () => void, prepare: () => void = () => {}): void {
  beforeAll(async () => {
    const { i18n } = await import("../i18n");
    await i18n.changeLanguage("pt");
    prepare();
  });
  freshCoreHooks(unmount);
  afterAll(() => window.localStorage.clear());
}

/** Portuguese texts, the page unmounted by `unmount` after each test, and local storage cleared at the end. */
export function portuguesePageHooks(unmount: () => void): void {
  beforeAll(async () => {
    const { i18n } = await import("../i18n");
    await i18n.changeLanguage("pt");
  });
  afterEach(unmount);
  afterAll(() => window.localStorage.clear());
}

/** Fresh modules for each test, and after each the page unmounted by `unmount` and the stand-in core removed. */
export function freshCoreHooks(unmount: () => void): void {
  beforeEach(() => vi.resetModules());
  afterEach(() => {
    unmount();
    removeCore();
  });
}

/** A laid-out size, which jsdom lacks, so the virtual rows of lists are drawn. */
export function jsdomLayout(): void {
  for (const key of ["offsetHeight", "clientHeight"]) Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => 480 });
  Object.defineProperty(HTMLElement.prototype, "offsetWidth", { configurable: true, get: () => 320 });
}
