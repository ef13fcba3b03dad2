import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "../../src/domains/automations/model";
import type { Scenario } from "../../src/testing/standInCore";
import { invokes, type OpenedPage, openPage, pageReady, usePages } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]", { hasText: text });
async function openAutomations(state: Scenario["state"], tab: "Baixar" | "Enviar" = "Baixar") {
  const opened = await openPage({ scenario: libraryScenario([], { cookiesSet: true, ...state }) });
  await pageReady(opened);
  const { page } = opened;
  await page.getByRole("button", { name: "Novo conteúdo" }).click();
  const modal = page.getByTestId("content-modal");
  await modal.waitFor();
  await modal.getByRole("tab", { name: tab }).click();
  await page.getByTestId(tab === "Baixar" ? "automation-button-download" : "automation-button-upload").click();
  const dialog = page.getByTestId("automation-dialog");
  await dialog.waitFor();
  return { opened, page, dialog };
}

const trigger = (id: string) => ({ id, kind: "trigger", x: 0, y: 120, config: {} });

describe("automation profiles", () => {
  it("seeds the three examples on the first start and stores the flag", async () => {
    const { opened, dialog } = await openAutomations({});
    await dialog.getByText("Nenhum perfil ainda. Crie o primeiro no botão acima.").waitFor();
    const state = await opened.state();
    expect(state.automationsSeeded).toBe(true);
    expect(state.automations.map((p) => [p.name, p.context, p.cards.map((c) => [c.kind, c.x, c.y])])).toEqual([
      ["Corte pronto pro TikTok", "extraction", [["trigger", 0, 120], ["editPreset", 260, 120], ["caption", 520, 120], ["addOutro", 780, 120], ["moveToFolder", 1040, 120]]],
      ["Publicar direto", "extraction", [["trigger", 0, 120], ["editPreset", 260, 120], ["publish", 520, 120]]],
      ["Arquivar a live", "recording", [["trigger", 0, 120], ["rename", 260, 120], ["moveToFolder", 520, 120]]],
    ]);
  });

  it("builds a profile: new, palette search, add, rename with Enter and Escape, use it, delete it", async () => {
    const { opened, page, dialog } = await openAutomations({ automationsSeeded: true });
    await dialog.getByText("Nenhuma automação por aqui").waitFor();
    await dialog.getByRole("button", { name: "Novo perfil" }).first().click();
    await dialog.getByText("Quando o download terminar").waitFor();
    await dialog.getByText("Adicione o primeiro card pra montar o fluxo.").waitFor();

    await dialog.getByTestId("automation-add-card").click();
    const palette = page.getByTestId("automation-palette");
    await palette.getByPlaceholder("Buscar card").fill("zzz");
    await palette.getByText("Nenhum card com esse nome.").waitFor();
    await palette.getByPlaceholder("Buscar card").fill("aguard");
    await palette.locator("[data-kind=wait]").click();
    await dialog.getByTestId("automation-card-wait").waitFor();
    await dialog.getByTestId("automation-inspector").getByText("Minutos").waitFor();
    await opened.shot("automations-canvas");

    const row = dialog.getByTestId("automation-profile-row").first();
    await row.hover();
    await row.getByRole("button", { name: "Renomear" }).click();
    await row.getByRole("textbox").fill("Nome novo");
    await row.getByRole("textbox").press("Escape");
    await row.getByText("Automação 1").waitFor();
    await row.hover();
    await row.getByRole("button", { name: "Renomear" }).click();
    await row.getByRole("textbox").fill("  Ação rápida!  ");
    await row.getByRole("textbox").press("Enter");
    await row.getByText("Ação rápida!").waitFor();

    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    await dialog.waitFor({ state: "detached" });
    const button = page.getByTestId("automation-button-download");
    await button.getByText("Ação rápida!").waitFor();
    await button.getByText("1 passo").waitFor();
    const stored = (await opened.state()).automations;
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ name: "Ação rápida!", context: "download" });
    expect(stored[0]!.cards.map((c) => c.kind)).toEqual(["trigger", "wait"]);
    expect(stored[0]!.links).toHaveLength(1);

    await button.click();
    await dialog.getByText("Em uso: Ação rápida!").waitFor();
    await row.hover();
    await row.getByRole("button", { name: "Apagar" }).click();
    const confirm = page.getByRole("dialog", { name: "Apagar automação" });
    await confirm.getByText('Apagar "Ação rápida!"? Os cards desse perfil vão junto.').waitFor();
    await confirm.getByRole("button", { name: "Apagar" }).click();
    await dialog.getByText("Nenhuma em uso").waitFor();
    expect((await opened.state()).automations).toEqual([]);
  });

  it("imports into the dialog's context with a warning for dropped cards, and refuses a file that is not JSON", async () => {
    const file: AutomationProfile = {
      id: "x",
      name: "Vinda de fora",
      context: "upload",
      cards: [trigger("t"), { id: "old", kind: "teleport", x: 260, y: 120, config: {} }],
      links: [{ id: "l", from: "t", to: "old" }],
    };
    const { opened, page, dialog } = await openAutomations(
      { automationsSeeded: true, openAnswer: "/home/u/a.json", automationFiles: { "/home/u/a.json": JSON.stringify(file), "/home/u/b.json": "nope" } },
      "Baixar",
    );
    await dialog.getByRole("button", { name: "Importar automação" }).click();
    await toast(page, "Importada, mas 1 card não existe mais e foi descartado.").waitFor();
    const stored = (await opened.state()).automations;
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ name: "Vinda de fora", context: "download", links: [] });
    expect(stored[0]!.cards.map((c) => c.kind)).toEqual(["trigger"]);
    expect(stored[0]!.id).not.toBe("x");

    await page.evaluate(() => {
      (window as unknown as { __standIn: { state: { openAnswer: string } } }).__standIn.state.openAnswer = "/home/u/b.json";
    });
    await dialog.getByRole("button", { name: "Importar automação" }).click();
    await toast(page, "Não foi possível importar o arquivo.").waitFor();
    expect((await opened.state()).automations).toHaveLength(1);
  });

  it("exports under the proposed name and writes the profile's JSON", async () => {
    const profile: AutomationProfile = { id: "p1", name: "Ação rápida!", context: "upload", cards: [trigger("t")], links: [] };
    const { opened, page, dialog } = await openAutomations({ automationsSeeded: true, automations: [profile], saveAnswer: "/home/u/out.json" }, "Enviar");
    const row = dialog.getByTestId("automation-profile-row").first();
    await row.hover();
    await row.getByRole("button", { name: "Exportar" }).click();
    await toast(page, "Automação exportada.").waitFor();
    const shellCalls = (await opened.log()).filter((entry) => entry.name === "dialog|save");
    expect(shellCalls.at(-1)?.args).toMatchObject({ defaultPath: "acao-rapida.json", filters: [{ name: "JSON", extensions: ["json"] }] });
    const [written] = await invokes(opened, "save_file_bytes");
    const text = new TextDecoder().decode(new Uint8Array(written!.bytes as number[]));
    expect(JSON.parse(text)).toEqual(profile);
  });

  it("links by dragging between handles, refuses a second parent, and deletes with the keyboard but never the trigger", async () => {
    const card = (id: string, kind: string, x: number, y: number) => ({ id, kind, x, y, config: {} });
    const profile: AutomationProfile = {
      id: "p1",
      name: "Fluxo",
      context: "download",
      cards: [trigger("t"), card("a", "wait", 260, 120), card("b", "wait", 520, 120), card("c", "rename", 520, 320)],
      links: [
        { id: "l1", from: "t", to: "a" },
        { id: "l2", from: "a", to: "b" },
      ],
    };
    const { opened, page, dialog } = await openAutomations({ automationsSeeded: true, automations: [profile] });
    const node = (id: string) => dialog.locator(`.react-flow__node[data-id="${id}"]`);
    await node("c").waitFor();
    const drag = async (from: string, to: string) => {
      const start = (await node(from).locator(".react-flow__handle.source").boundingBox())!;
      const end = (await node(to).locator(".react-flow__handle.target").boundingBox())!;
      await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
      await page.mouse.down();
      await page.mouse.move(end.x + 20, end.y + end.height / 2, { steps: 8 });
      await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2, { steps: 4 });
      await page.mouse.up();
    };
    const links = async () => {
      await dialog.getByRole("button", { name: /^(Usar esta automação|Concluir)$/ }).click();
      await dialog.waitFor({ state: "detached" });
      const stored = (await opened.state()).automations[0]!;
      await page.getByTestId("automation-button-download").click();
      await dialog.waitFor();
      return stored;
    };

    await drag("c", "b");
    await drag("b", "c");
    let stored = await links();
    expect(stored.links.map((l) => l.id)).toEqual(["l1", "l2", "xy-edge__b-c"]);

    await node("b").click();
    await page.keyboard.press("Delete");
    await node("b").waitFor({ state: "detached" });
    await node("t").click();
    await page.keyboard.press("Backspace");
    stored = await links();
    expect(stored.cards.map((c) => c.id)).toEqual(["t", "a", "c"]);
    expect(stored.links.map((l) => l.id)).toEqual(["l1"]);
    await opened.shot("automations-linked");
  });

  it("opens the palette when a link is dropped on empty canvas and adds the card there, linked", async () => {
    const profile: AutomationProfile = {
      id: "p1",
      name: "Fluxo",
      context: "download",
      cards: [trigger("t"), { id: "k", kind: "condition", x: 260, y: 120, config: {} }],
      links: [{ id: "l1", from: "t", to: "k" }],
    };
    const { opened, page, dialog } = await openAutomations({ automationsSeeded: true, automations: [profile] });
    const no = dialog.locator('.react-flow__node[data-id="k"] .react-flow__handle[data-handleid="no"]');
    const start = (await no.boundingBox())!;
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(start.x + 200, start.y + 150, { steps: 10 });
    await page.mouse.up();
    const palette = page.getByTestId("automation-palette");
    await palette.locator("[data-kind=rename]").click();
    await dialog.getByTestId("automation-card-rename").waitFor();
    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    const stored = (await opened.state()).automations[0]!;
    const added = stored.cards.find((c) => c.kind === "rename")!;
    expect(stored.links.at(-1)).toEqual({ id: `link-${added.id}`, from: "k", to: added.id, branch: "no" });
    expect(added.config).toEqual({ pattern: "{canal} - {data}" });
    expect(added.x).toBeGreaterThan(260);
  });

  it("puts the chosen extraction and end automations into a new recording", async () => {
    const lives = ["A", "B"].map((letter) => ({ videoId: `live${letter.repeat(7)}`, url: `https://www.youtube.com/watch?v=live${letter.repeat(7)}`, title: `Jogo ${letter}`, thumbnail: "" }));
    const scenario = libraryScenario([], { cookiesSet: true });
    const opened = await openPage({
      scenario: {
        ...scenario,
        answers: {
          get_chat_presets: {},
          get_chat_detect: false,
          get_command_config: [],
          start_recording: "rec-9",
          set_chat_preset: null,
          yt_channel_lives: JSON.stringify(lives),
          yt_video_recordable: JSON.stringify({ recordable: true }),
          yt_probe_live: JSON.stringify({ status: "live", lookup: { videoId: "liveAAAAAAA" } }),
        },
      },
    });
    await pageReady(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const modal = page.getByTestId("content-modal");
    await modal.locator("#record-url").fill("https://www.youtube.com/@cazetv");
    await modal.getByTestId("live-card").nth(1).click();
    const dialog = page.getByTestId("automation-dialog");
    await modal.getByTestId("automation-button-extraction").click();
    await dialog.getByText("Corte pronto pro TikTok").first().waitFor();
    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    await dialog.waitFor({ state: "detached" });
    await modal.getByTestId("automation-button-recording").click();
    await dialog.getByText("Arquivar a live").first().waitFor();
    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    await dialog.waitFor({ state: "detached" });
    await modal.getByTestId("automation-button-extraction").getByText("4 passos").waitFor();
    await opened.shot("automations-record-tab");
    const stored = (await opened.state()).automations;
    await page.waitForFunction(() => (document.querySelector("[data-testid=start-recording]") as HTMLButtonElement | null)?.disabled === false);
    await modal.getByTestId("start-recording").click();
    await modal.waitFor({ state: "detached" });
    expect((await invokes(opened, "start_recording"))[0]).toMatchObject({
      extractAutomationId: stored.find((p) => p.name === "Corte pronto pro TikTok")!.id,
      endAutomationId: stored.find((p) => p.name === "Arquivar a live")!.id,
    });
  });
});
