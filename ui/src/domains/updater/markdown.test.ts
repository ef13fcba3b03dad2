import { describe, expect, it } from "vitest";
import { parseInline, parseReleaseNotes } from "./markdown";

const plain = (text: string) => [{ text, bold: false }];

describe("release notes", () => {
  it("reads headings, rules, lists, continued items and paragraphs", () => {
    const notes = [
      "# Versão 1.32",
      "Novidades desta",
      "versão.",
      "",
      "- Cortes **mais rápidos**",
      "  continuando o item",
      "* Outro item",
      "---",
      "###### Pequeno",
      "#sem espaço é texto",
    ].join("\n");
    expect(parseReleaseNotes(notes)).toEqual([
      { kind: "heading", level: 1, content: plain("Versão 1.32") },
      { kind: "paragraph", content: plain("Novidades desta versão.") },
      {
        kind: "list",
        items: [
          [
            { text: "Cortes ", bold: false },
            { text: "mais rápidos", bold: true },
            { text: " continuando o item", bold: false },
          ],
          plain("Outro item"),
        ],
      },
      { kind: "rule" },
      { kind: "heading", level: 6, content: plain("Pequeno") },
      { kind: "paragraph", content: plain("#sem espaço é texto") },
    ]);
  });

  it("ends a list at a blank line", () => {
    expect(parseReleaseNotes("- a\n\ndepois")).toEqual([
      { kind: "list", items: [plain("a")] },
      { kind: "paragraph", content: plain("depois") },
    ]);
  });

  it("keeps markup it does not know as text", () => {
    const html = '<img src=x onerror="alert(1)"> e <b>negrito</b>';
    expect(parseReleaseNotes(html)).toEqual([{ kind: "paragraph", content: plain(html) }]);
    expect(parseReleaseNotes("####### sete")).toEqual([{ kind: "paragraph", content: plain("####### sete") }]);
  });

  it("makes bold only what two pairs of asterisks enclose", () => {
    expect(parseInline("**a** b **c")).toEqual([
      { text: "a", bold: true },
      { text: " b **c", bold: false },
    ]);
    expect(parseInline("****")).toEqual([]);
  });

  it("reads Windows line ends", () => {
    expect(parseReleaseNotes("a\r\nb\r\n\r\nc")).toEqual([
      { kind: "paragraph", content: plain("a b") },
      { kind: "paragraph", content: plain("c") },
    ]);
  });
});
