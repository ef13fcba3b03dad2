import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it } from "vitest";
import { i18n } from "../../i18n";
import type { AutomationCard } from "../../domains/automations/model";
import type { AutomationSources } from "../../domains/automations/sources";
import { render, settle, type Rendered } from "../../testing/render";
import { publishMissing, ReviewStep, type StepAnswer } from "./ReviewStep";

let page: Rendered | undefined;
beforeAll(() => i18n.changeLanguage("pt"));
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const none: AutomationSources = { videos: [], media: [], textAssets: [], shapeAssets: [], overlays: [], folders: [], captionPresets: [], chatPresets: [], gradePresets: [], transitionPresets: [], scenePresets: [] };
const card = (kind: string, config: Record<string, unknown>): AutomationCard => ({ id: kind, kind, x: 0, y: 0, config });

async function mount(kind: "publish" | "caption", given: AutomationCard, sources = none, answer: StepAnswer = {}) {
  const patches: StepAnswer[] = [];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <ReviewStep kind={kind} card={given} video={null} sceneRows={null} onSceneRows={() => {}} sources={sources} answer={answer} onAnswer={(patch) => patches.push(patch)} />
    </I18nextProvider>,
  );
  return patches;
}

it.each([
  ["YouTube without a title on the card", "YouTube", {}, ["YouTube"]],
  ["YouTube with a title in the answer's settings", "YouTube", { publish: { networks: { youtube: { title: "Gol" } } } }, []],
  ["Instagram needs nothing", "Instagram", {}, []],
])("publishMissing: %s", (_name, networks, answer, expected) => {
  expect(publishMissing("publish", card("publish", { networks }), answer as StepAnswer)).toEqual(expected);
});

it("a publish step shows the card's texts and networks, and what is missing, as plain text", async () => {
  await mount("publish", card("publish", { networks: "YouTube", titlePattern: "<b>{titulo}</b>", description: "" }));
  const inputs = [...document.querySelectorAll<HTMLInputElement>("[data-testid=review-publish] input")];
  expect(inputs[0]!.value).toBe("<b>{titulo}</b>");
  expect(document.querySelector("[data-testid=review-publish] b")).toBeNull();
  expect(document.querySelector("[data-testid=review-publish-hint]")?.textContent).toBe(
    "Falta preencher exigências em: YouTube. Abra a configuração por rede para resolver.",
  );
});

it("a caption step takes a saved style as this video's design", async () => {
  const sources = { ...none, captionPresets: [{ id: "big", label: "Grande", value: { style: { fontSize: 90 } } }] };
  const patches = await mount("caption", card("caption", {}), sources);
  await settle(() => [...document.querySelectorAll("button")].find((node) => node.textContent === "Grande")!.click());
  expect(patches).toEqual([{ design: { fontSize: 90 } }]);
});
