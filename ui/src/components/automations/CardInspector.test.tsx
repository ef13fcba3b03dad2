import { act } from "react";
import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { AutomationCard } from "../../domains/automations/model";
import { defaultConfig } from "../../domains/automations/registry";
import { i18n } from "../../i18n";
import { noSources } from "../../testing/automationSources";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, type Rendered } from "../../testing/render";
import { CardInspector } from "./CardInspector";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
});


async function show(card: AutomationCard, sources = noSources) {
  const configs: Record<string, unknown>[] = [];
  let current = card;
  const draw = () => (
    <I18nextProvider i18n={i18n}>
      <CardInspector
        card={current}
        context="extraction"
        sources={sources}
        hasReference={false}
        onConfig={(_id, config) => {
          configs.push(config);
          current = { ...current, config };
          page?.unmount();
        }}
        onDuplicate={() => {}}
        onRemove={() => {}}
      />
    </I18nextProvider>
  );
  page = await render(draw());
  return { configs, redraw: async () => (page = await render(draw())) };
}

const card = (kind: string, config: Record<string, unknown> = defaultConfig(kind)): AutomationCard => ({ id: `${kind}-1`, kind, x: 0, y: 0, config });
const note = () => document.querySelector("[data-testid=automation-review-note]")?.textContent ?? null;

it("stores chosen networks as labels in network order", async () => {
  const { configs, redraw } = await show(card("publish"));
  const chip = (label: string) => [...document.querySelectorAll<HTMLButtonElement>(".automation-chip")].find((b) => b.textContent === label)!;
  act(() => chip("TikTok").click());
  await redraw();
  act(() => chip("YouTube").click());
  expect(configs.map((config) => config.networks)).toEqual(["TikTok", "YouTube, TikTok"]);
});

it("shows the review note only while the card stops for a review", async () => {
  await show(card("publish", { ...defaultConfig("publish"), pubMode: "pubDirect" }));
  expect(note()).toBeNull();
  page!.unmount();
  await show(card("publish"));
  expect(note()).toBe("Vai parar antes de renderizar para você conferir o texto e as redes do envio.");
  page!.unmount();
  await show(card("caption", { confirmBefore: false }));
  expect(note()).toBeNull();
});

it("shows the entry a source field names by label, and says when nothing is saved", async () => {
  const folders = { ...noSources, folders: [{ id: "f1", label: "Cortes" }, { id: "f2", label: "Arquivo" }] };
  await show(card("moveToFolder", { folder: "Arquivo" }), folders);
  const select = document.querySelector<HTMLSelectElement>(".automation-inspector select")!;
  expect(select.value).toBe("f2");
  expect(select.options[0]!.textContent).toBe("Nenhuma");
  page!.unmount();
  await show(card("moveToFolder"));
  expect(document.body.textContent).toContain("Nada salvo por aqui ainda. Salve no app e ele aparece nesta lista.");
});

it("says the card editor needs a reference video and that the trigger has no options", async () => {
  await show(card("editPreset"));
  expect(document.body.textContent).toContain("Sem vídeo de referência nesta tela.");
  expect(document.querySelector<HTMLButtonElement>(".automation-inspector .button")!.disabled).toBe(true);
  page!.unmount();
  await show({ id: "t", kind: "trigger", x: 0, y: 0, config: {} });
  expect(document.body.textContent).toContain("O gatilho não tem opções. Ele só marca onde o fluxo começa.");
});

it("stores the layer window into the card's data a moment after the last change", async () => {
  const { configs } = await show(card("media", { asset: "m1", confirmBefore: true }));
  const control = document.querySelector("[data-testid=automation-window]")!;
  expect(control.textContent).toContain("Vale sobre a duração do corte, seja ele curto ou longo.");
  const preset = (label: string) => [...control.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === label)!;
  await act(async () => {
    preset("Começo").click();
    preset("Fim").click();
    await new Promise((done) => setTimeout(done, 300));
  });
  expect(configs).toEqual([{ asset: "m1", confirmBefore: true, data: { x: 0.25, y: 0.4, width: 0.5, height: 0.2, from: 0.9, to: 1 } }]);
});

it("shows no window on a layer card without an asset", async () => {
  await show(card("media"));
  expect(document.querySelector("[data-testid=automation-window]")).toBeNull();
});

it("hands a text still waiting to be stored up when the inspector goes away", async () => {
  const stored: unknown[] = [];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardInspector card={card("rename")} context="extraction" sources={noSources} hasReference={false} onConfig={(_id, config) => stored.push(config.pattern)} onDuplicate={() => {}} onRemove={() => {}} />
    </I18nextProvider>,
  );
  const input = document.querySelector<HTMLInputElement>(".automation-inspector input")!;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "{titulo} corte");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  expect(stored).toEqual([]);
  page.unmount();
  page = undefined;
  expect(stored).toEqual(["{titulo} corte"]);
});

it("chooses a text card's saved asset through its record, taking over the words", async () => {
  const textAssets = { ...noSources, textAssets: [{ id: "t1", label: "Chamada", value: { id: "t1", kind: "text", text: "Olá", textStyle: { fontSize: 50 } } }] };
  const { configs } = await show(card("text"), textAssets);
  const select = document.querySelector<HTMLSelectElement>(".automation-inspector select")!;
  expect(select.options[0]!.textContent).toBe("Escolher");
  act(() => {
    select.value = "t1";
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(configs[0]).toMatchObject({ textAsset: "t1", content: "Olá", data: { x: 0.25, text: { fontSize: 50 } } });
});
