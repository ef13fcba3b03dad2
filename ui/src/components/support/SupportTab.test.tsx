import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";

let view: Rendered | undefined;

beforeEach(() => {
  vi.resetModules();
  window.localStorage.setItem("quorvanto.lng", "pt");
});

afterEach(() => {
  view?.unmount();
  removeCore();
  window.localStorage.clear();
});

it("lays out the help request and the community section, and opens the community page", async () => {
  const standIn = installStandInCore();
  const { render, settle } = await import("../../testing/render");
  const { I18nextProvider } = await import("react-i18next");
  const { i18n } = await import("../../i18n");
  const { SupportTab } = await import("./SupportTab");
  view = await render(
    <I18nextProvider i18n={i18n}>
      <SupportTab />
    </I18nextProvider>,
  );
  const text = view.container.textContent ?? "";
  for (const expected of [
    "Central de ajuda",
    "Abrir um pedido",
    "Comunidade do Quorvanto no Discord",
    "Ajuda rápida, de quem já passou pelo mesmo problema.",
    "Avisos de atualização e do que está sendo feito.",
    "Espaço para sugerir e para contar o que não funcionou.",
    "A comunidade é aberta e não substitui o chamado: o pedido daqui é o que fica registrado na sua conta.",
    "Faltam 15 caracteres.",
  ]) {
    expect(text).toContain(expected);
  }
  const join = [...view.container.querySelectorAll("button")].find((button) => button.textContent === "Entrar")!;
  await settle(() => join.click());
  expect(standIn.state.openedUrls).toEqual(["https://discord.gg/quorvanto"]);
});
