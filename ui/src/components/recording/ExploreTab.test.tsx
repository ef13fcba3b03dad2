import { act } from "react";
import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { ChannelClip } from "../../domains/recording/explore";
import { i18n } from "../../i18n";
import { $, pressEnter, text, typeInto } from "../../testing/input";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { ExploreTab } from "./ExploreTab";

beforeAll(() => void i18n.changeLanguage("pt"));
afterAll(() => window.localStorage.clear());

let page: Rendered | undefined;
beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.useRealTimers();
});

const clip = (id: string): ChannelClip => ({
  id,
  slug: id,
  url: `https://www.twitch.tv/gaules/clip/${id}`,
  playUrl: null,
  title: `Clipe ${id}`,
  thumbnail: null,
  durationSeconds: 30,
  views: 12345,
  createdAt: "2026-03-01T12:00:00Z",
  creator: "fulano",
  category: "Counter-Strike",
  platform: "twitch",
});

const page1 = JSON.stringify({ clips: [clip("a"), clip("b"), clip("c"), clip("d")], cursor: "next" });
const page2 = JSON.stringify({ clips: [clip("e")], cursor: null });

const done = vi.fn();
async function mount(standIn: StandIn) {
  page = await render(
    <I18nextProvider i18n={i18n}>
      <ExploreTab initialLink="" onRedirect={() => {}} onDone={done} />
    </I18nextProvider>,
  );
  await typeInto($("[data-testid=explore-channel]"), "https://www.twitch.tv/gaules/clip/Slug-1");
  await pressEnter($("[data-testid=explore-channel]"));
  return standIn;
}

const ids = () => [...document.querySelectorAll("[data-testid=clip-card]")].map((card) => card.getAttribute("data-id"));
const fetches = (standIn: StandIn) => standIn.log.filter((entry) => entry.name === "fetch_channel_clips").map((entry) => entry.args);

it("drops the older answer when the period changes while a page loads", async () => {
  const standIn = await mount(installStandInCore({ hold: ["fetch_channel_clips"] }));
  expect(fetches(standIn)).toEqual([{ platform: "twitch", channel: "gaules", period: "week", cursor: null }]);
  expect(document.querySelectorAll("[data-testid=clip-placeholder]")).toHaveLength(18);
  await settle(() => ($("[data-testid=period-month]") as HTMLButtonElement).click());
  expect(fetches(standIn).at(-1)).toEqual({ platform: "twitch", channel: "gaules", period: "month", cursor: null });
  // The week answer arrives after the period changed: dropped, and the list keeps loading.
  await settle(() => standIn.release("fetch_channel_clips", { value: page1 }));
  expect(ids()).toEqual([]);
  expect(document.querySelectorAll("[data-testid=clip-placeholder]")).toHaveLength(18);
  await settle(() => standIn.release("fetch_channel_clips", { value: JSON.stringify({ clips: [clip("month")], cursor: null }) }));
  expect(ids()).toEqual(["month"]);
  expect(document.querySelectorAll("[data-testid=clip-placeholder]")).toHaveLength(0);
});

it("pages until no cursor comes back and downloads the picks so the highest ends newest", async () => {
  let answer = page1;
  const standIn = await mount(installStandInCore({ handlers: { fetch_channel_clips: () => answer } }));
  expect(ids()).toEqual(["a", "b", "c", "d"]);
  expect(text("[data-testid=explore-count]")).toBe("4 clipes encontrados");
  answer = page2;
  await settle(() => ($("[data-testid=load-more]") as HTMLButtonElement).click());
  expect(fetches(standIn).at(-1)).toMatchObject({ cursor: "next" });
  expect(ids()).toEqual(["a", "b", "c", "d", "e"]);
  expect($("[data-testid=load-more]")).toBeNull();

  const card = (id: string) => document.querySelector(`[data-testid=clip-card][data-id="${id}"]`) as HTMLElement;
  for (const id of ["c", "a", "e"]) await settle(() => card(id).click());
  expect(text("[data-testid=explore-count]")).toBe("5 clipes encontrados · 3 marcados");
  expect(text("[data-testid=start-clips]")).toBe("Baixar 3 clipes");
  await settle(() => ($("[data-testid=start-clips]") as HTMLButtonElement).click());
  const starts = standIn.log.filter((entry) => entry.name === "start_download").map((entry) => (entry.args as { url: string }).url.split("/").pop());
  expect(starts).toEqual(["e", "c", "a"]);
  // Newest first in the library: the clip highest in the list.
  expect(standIn.state.library[0]?.title).toBe("Clipe a");
  expect(done).toHaveBeenCalled();
});

it("keeps twenty pages in one grid and explains YouTube", async () => {
  let page = 0;
  await mount(
    installStandInCore({
      handlers: {
        fetch_channel_clips: () => {
          page += 1;
          return JSON.stringify({ clips: Array.from({ length: 10 }, (_, n) => clip(`p${page}-${n}`)), cursor: page < 20 ? `c${page}` : null });
        },
      },
    }),
  );
  for (let n = 1; n < 20; n += 1) await settle(() => ($("[data-testid=load-more]") as HTMLButtonElement).click());
  expect(ids()).toHaveLength(200);
  expect($("[data-testid=load-more]")).toBeNull();

  await typeInto($("[data-testid=explore-channel]"), "https://www.youtube.com/@cazetv");
  await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
  expect(text("[data-testid=explore-empty]")).toContain("O YouTube não publica a lista de clipes de um canal");
});
