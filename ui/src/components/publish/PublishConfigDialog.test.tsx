import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it } from "vitest";
import { i18n } from "../../i18n";
import type { NetworkConfig } from "../../domains/publish/networks";
import { render, settle, type Rendered } from "../../testing/render";
import { PublishConfigDialog } from "./NetworkConfigSection";

beforeAll(() => void i18n.changeLanguage("pt"));

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

it("gives one tab per chosen network and hands back the whole map with complete records", async () => {
  const changes: Record<string, NetworkConfig>[] = [];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <PublishConfigDialog open onOpenChange={() => {}} networks="TIKTOK, youtube, , Orkut" value={{ x: { text: "fica" } as NetworkConfig }} onChange={(next) => changes.push(next)} />
    </I18nextProvider>,
  );
  const tabs = [...document.querySelectorAll<HTMLButtonElement>(".publish-tab")].map((tab) => tab.dataset.network);
  expect(tabs).toEqual(["youtube", "tiktok"]);
  expect(document.querySelector("[data-testid=schedule-picker]")).toBeNull();
  expect(document.querySelector("[data-testid=network-form-youtube]")?.textContent).toContain("Título é obrigatório.");
  const title = document.querySelector<HTMLInputElement>("[data-testid=network-form-youtube] input")!;
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(title, "Meu corte");
    title.dispatchEvent(new Event("input", { bubbles: true }));
  });
  expect(Object.keys(changes[0]!)).toEqual(["x", "youtube"]);
  expect(changes[0]!.youtube).toMatchObject({ enabled: true, title: "Meu corte", schedule: "now", extras: {} });
});

it("asks for networks on the card first", async () => {
  page = await render(
    <I18nextProvider i18n={i18n}>
      <PublishConfigDialog open onOpenChange={() => {}} networks="" value={null} onChange={() => {}} />
    </I18nextProvider>,
  );
  expect(document.querySelector("[data-testid=publish-config-dialog]")?.textContent).toContain("Escolha as redes no card primeiro, e as abas aparecem aqui.");
});
