import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { Folder } from "../../domains/folders/model";
import { i18n } from "../../i18n";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, settle, type Rendered } from "../../testing/render";
import { MoveToFolderDialog, matchingFolders } from "./MoveToFolderDialog";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
});

const folder = (id: string, name: string): Folder => ({
  id, name, color: "blue", fill: "solid", icon: "Star", iconColor: "neutral", customPath: null, createdAt: 1, sortOrder: 1,
});
const FOLDERS = [folder("a", "Torneio"), folder("b", "Highlights da semana"), folder("c", "Arquivo")];

const texts = () => [...document.querySelectorAll("[data-testid=move-to-folder] .choice strong")].map((node) => node.textContent);

it("offers the way back from one folder, from several, and none from the main grid", async () => {
  const picks: Array<string | null> = [];
  const open = (sourceFolderIds: string[], itemCount: number) =>
    render(
      <I18nextProvider i18n={i18n}>
        <MoveToFolderDialog open onOpenChange={() => {}} folders={FOLDERS} itemCount={itemCount} sourceFolderIds={sourceFolderIds} onPick={(id) => picks.push(id)} />
      </I18nextProvider>,
    );

  page = await open(["a"], 1);
  expect(texts()).toEqual(['Remover da pasta "Torneio"']);
  expect(document.querySelector("[data-testid=move-to-folder]")?.textContent).toContain("1 item será movido. Escolha o destino:");
  page.unmount();

  page = await open(["a", "b"], 2);
  expect(texts()).toEqual(["Remover de qualquer pasta"]);
  expect(document.querySelector("[data-testid=move-to-folder]")?.textContent).toContain("2 itens serão movidos.");
  await settle(() => (document.querySelector("[data-testid=move-to-folder] .choice") as HTMLButtonElement).click());
  page.unmount();

  page = await open([], 1);
  expect(texts()).toEqual([]);
  await settle(() => (document.querySelector('[data-folder-id="b"]') as HTMLButtonElement).click());
  expect(picks).toEqual([null, "b"]);
});

it("filters folders by name, ignoring case and blanks", () => {
  expect(matchingFolders(FOLDERS, "  ARQ ").map((entry) => entry.id)).toEqual(["c"]);
  expect(matchingFolders(FOLDERS, "").map((entry) => entry.id)).toEqual(["a", "b", "c"]);
  expect(matchingFolders(FOLDERS, "zzz")).toEqual([]);
});
