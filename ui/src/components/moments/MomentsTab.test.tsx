import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { DetectedMoment } from "../../domains/moments/api";
import { clock } from "../../domains/moments/api";
import { i18n } from "../../i18n";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, settle, type Rendered } from "../../testing/render";
import { MomentsTab } from "./MomentsTab";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
});

const moment = (id: string, from: number, seen: boolean): DetectedMoment => ({ id, t: from, from, to: from + 30, value: 9, peakAt: from, recommendedStart: from + 10, baseline: 2, seen });

function show(moments: DetectedMoment[], seen: string[][]) {
  return render(
    <I18nextProvider i18n={i18n}>
      <MomentsTab
        moments={moments}
        resolve={() => ({ itemId: "rec", playUrl: null, title: "Live <b>da</b> Ana", channelKey: "twitch:ana" })}
        withHours={false}
        clock={clock}
        onSeen={(ids) => seen.push(ids)}
      />
    </I18nextProvider>,
  );
}

const button = (text: string) => [...document.querySelectorAll("button")].find((node) => node.textContent === text)!;

it("opens on the first moment with the seen badge when all were seen", async () => {
  const seen: string[][] = [];
  page = await show([moment("a", 60, true), moment("b", 120, true)], seen);
  expect(document.querySelector("[data-testid=moments-tab]")?.getAttribute("data-moment")).toBe("a");
  expect(document.querySelector("[data-testid=moment-seen]")?.textContent).toBe("Visto");
  expect(document.querySelector(".moments-title")?.textContent).toContain("Destaque · Live <b>da</b> Ana");
  expect(seen).toEqual([]);
});

it("marks an unseen moment seen, finishes past the last and returns to it", async () => {
  const seen: string[][] = [];
  page = await show([moment("a", 60, true), moment("b", 120, false)], seen);
  expect(document.querySelector("[data-testid=moments-tab]")?.getAttribute("data-moment")).toBe("b");
  expect(seen).toEqual([["b"]]);
  expect(document.querySelector("[data-testid=moment-place]")?.textContent).toBe("2 / 2");
  await settle(() => button("Concluir e ver o resumo").click());
  expect(document.querySelector("[data-testid=moments-finished]")).not.toBeNull();
  await settle(() => button("Voltar ao último").click());
  expect(document.querySelector("[data-testid=moments-tab]")?.getAttribute("data-moment")).toBe("b");
  expect(document.body.textContent).toContain("Sem vídeo para mostrar aqui.");
});

it("shows the default empty state without moments", async () => {
  page = await show([], []);
  expect(document.querySelector("[data-testid=moments-empty]")?.textContent).toContain("Nenhum destaque ainda");
});
