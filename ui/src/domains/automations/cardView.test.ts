import { describe, expect, it } from "vitest";
import { i18n } from "../../i18n";
import { cardSubtitle, cardTitle } from "./cardView";
import type { AutomationCard } from "./model";
import type { AutomationSources } from "./sources";

const t = i18n.getFixedT("pt");
const sources = { folders: [{ id: "f1", label: "Cortes" }], videos: [] } as unknown as AutomationSources;
const card = (kind: string, config: Record<string, unknown>): AutomationCard => ({ id: "c", kind, x: 0, y: 0, config });

describe("card texts on the canvas", () => {
  it.each([
    [card("trigger", {}), "Recebe a gravação inteira"],
    [card("volume", { level: "levelMute" }), "Sem áudio"],
    [card("moveToFolder", { folder: "f1" }), "Cortes"],
    [card("moveToFolder", { folder: "sumiu" }), "sumiu"],
    [card("moveToFolder", { folder: "  " }), "Guarda o resultado na pasta escolhida"],
    [card("rename", { pattern: "{titulo}" }), "{titulo}"],
    [card("caption", { data: { design: {} } }), "Personalizado nesta automação."],
    [card("publish", { networks: "YouTube", data: { networks: {} } }), "YouTube"],
  ])("%j shows %s", (entry, subtitle) => {
    expect(cardSubtitle(t, entry, "recording", sources)).toBe(subtitle);
  });

  it("titles the trigger by context and actions by kind", () => {
    expect(cardTitle(t, card("trigger", {}), "upload")).toBe("Quando o envio terminar");
    expect(cardTitle(t, card("wait", {}), "upload")).toBe("Aguardar");
  });
});
