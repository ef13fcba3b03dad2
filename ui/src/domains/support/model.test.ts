import { describe, expect, it } from "vitest";
import { createI18n } from "../../i18n";
import { contactValid, errorKey, formatRetryAfter, normalizeContact, reasonMissing, reasonValid } from "./model";

describe("reason", () => {
  it("counts what is missing from the trimmed text", () => {
    expect(reasonMissing("")).toBe(15);
    expect(reasonMissing(`   ${"a".repeat(14)}   `)).toBe(1);
    expect(reasonValid(`   ${"a".repeat(14)}   `)).toBe(false);
    expect(reasonValid("a".repeat(15))).toBe(true);
    expect(reasonValid("a".repeat(2000))).toBe(true);
    expect(reasonValid("a".repeat(2001))).toBe(false);
  });
});

describe("contact", () => {
  it.each([
    ["discord", "@@fulano", true, "fulano"],
    ["discord", "ab#1234", true, "ab#1234"],
    ["discord", "a", false, "a"],
    ["discord", "nome com espaço", false, "nome com espaço"],
    ["discord", "Nome.Valido_1", true, "Nome.Valido_1"],
    ["discord", "x".repeat(33), false, "x".repeat(33)],
    ["email", "  Fulano@Exemplo.COM  ", true, "fulano@exemplo.com"],
    ["email", "fulano@exemplo.c", false, "fulano@exemplo.c"],
    ["email", "fulano@exemplo", false, "fulano@exemplo"],
    ["email", "ful ano@exemplo.com", false, "ful ano@exemplo.com"],
    ["email", `${"a".repeat(186)}@b.com`, false, `${"a".repeat(186)}@b.com`],
    ["email", "", false, ""],
  ] as const)("%s %j: valid %s, sent as %j", (channel, contact, valid, sent) => {
    expect(contactValid(channel, contact)).toBe(valid);
    expect(normalizeContact(channel, contact)).toBe(sent);
  });
});

describe("refusals", () => {
  const t = (() => {
    window.localStorage.setItem("quorvanto.lng", "pt");
    const instance = createI18n();
    return instance.t.bind(instance);
  })();

  it.each([
    [61, "2 minutos"],
    [7200, "2 horas"],
    [0, "1 minuto"],
    [60, "1 minuto"],
    [3599, "60 minutos"],
    [3600, "1 hora"],
    [-30, "1 minuto"],
  ])("retry after %s s reads %j", (seconds, text) => {
    expect(formatRetryAfter(seconds, t)).toBe(text);
  });

  it("names the toast of each code, offline for none or an unknown one", () => {
    expect(errorKey("signedOut")).toBe("signedOut");
    expect(errorKey("invalidChannel")).toBe("invalidChannel");
    expect(errorKey(undefined)).toBe("offline");
    expect(errorKey("__proto__")).toBe("offline");
  });
});
