import { afterEach, describe, expect, it, vi } from "vitest";
import { createI18n, nextLanguage } from ".";
import { en } from "./en";
import { pt } from "./pt";

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

function detect(stored: string | null, browser: string[]) {
  window.localStorage.clear();
  if (stored !== null) window.localStorage.setItem("quorvanto.lng", stored);
  vi.spyOn(window.navigator, "languages", "get").mockReturnValue(browser);
  vi.spyOn(window.navigator, "language", "get").mockReturnValue(browser[0] ?? "");
  const instance = createI18n();
  return { language: instance.language, written: window.localStorage.getItem("quorvanto.lng"), instance };
}

describe("language detection", () => {
  it.each([
    // stored, browser languages, chosen
    [null, ["de-DE", "de"], "en"],
    [null, ["pt-BR"], "pt"],
    [null, ["pt-PT", "en"], "pt"],
    [null, ["fr-FR", "pt-BR"], "pt"],
    ["en", ["pt-BR"], "en"],
    ["pt", ["en-US"], "pt"],
    ["pt-BR", ["en-US"], "pt"],
    ["klingon", ["pt-BR"], "pt"],
    ["<img src=x>", ["de"], "en"],
    [null, [], "en"],
  ])("stored %j with browser %j gives %s and writes it back", (stored, browser, chosen) => {
    const { language, written } = detect(stored, browser);
    expect(language).toBe(chosen);
    expect(written).toBe(chosen);
  });

  it("survives a storage that throws", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(window.navigator, "languages", "get").mockReturnValue(["pt-BR"]);
    expect(createI18n().language).toBe("pt");
  });

  it("cycles through the supported languages", () => {
    expect(nextLanguage("pt")).toBe("en");
    expect(nextLanguage("en")).toBe("pt");
    expect(nextLanguage("pt-BR")).toBe("en");
    expect(nextLanguage("de")).toBe("pt");
  });
});

describe("tables", () => {
  const { instance } = detect("pt", ["pt-BR"]);
  const t = instance.t.bind(instance);

  it("fills placeholders, picks plural forms and the platform variant", () => {
    expect(t("disk.low.description", { free: "1.5 GB" })).toMatch(/^Apenas 1.5 GB livres\. /);
    expect(t("support.reason.missing", { count: 1 })).toBe("Falta 1 caractere.");
    expect(t("support.reason.missing", { count: 15 })).toBe("Faltam 15 caracteres.");
    expect(t("shortcuts.needModifier", { context: "linux" })).toBe(
      "Use Ctrl, Alt ou Super junto com a tecla, senão o atalho dispararia sozinho.",
    );
    expect(t("shortcuts.needModifier", { context: "beos" })).toMatch(/^Use Ctrl, Alt ou Meta/);
  });

  it("inserts texts as they are, without HTML escaping", () => {
    expect(t("encoderCheck.keep", { current: "AMD / Intel" })).toBe("Manter AMD / Intel");
  });

  it("takes a key missing in Portuguese from English", async () => {
    instance.addResource("en", "translation", "only.english", "fallback text");
    expect(t("only.english")).toBe("fallback text");
  });

  it("gives both tables the same keys", () => {
    const keys = (table: object, prefix = ""): string[] =>
      Object.entries(table).flatMap(([key, value]) =>
        typeof value === "string" ? [prefix + key] : keys(value as object, `${prefix}${key}.`),
      );
    expect(keys(en)).toEqual(keys(pt));
  });
});
