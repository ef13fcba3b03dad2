import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, expect, it, vi } from "vitest";
import { downloadAuthLoaded } from "../../domains/downloadAuth/store";
import type { MonitoredChannel } from "../../domains/recording/monitor";
import { i18n } from "../../i18n";
import { $, pressEnter, text, typeInto } from "../../testing/input";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { MonitoringDialog } from "./MonitoringDialog";

beforeAll(() => {
  void i18n.changeLanguage("pt");
  // The credentials store is imported before the stand-in exists; it waits for its first read here.
  downloadAuthLoaded.set(false);
});
afterAll(() => window.localStorage.clear());

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.useRealTimers();
});

const NOW = 1_800_000_000;

function channel(n: number, change: Partial<MonitoredChannel> = {}): MonitoredChannel {
  return { id: `ch-${n}`, platform: "twitch", handle: `canal${n}`, url: `https://www.twitch.tv/canal${n}`, label: `Canal ${n}`, enabled: true, status: "offline", ...change };
}

/** The core's monitor list, with the refusals of its add command. */
function monitorCore(initial: MonitoredChannel[], options: { failUpdate?: string } = {}): { standIn: StandIn; list: () => MonitoredChannel[] } {
  let list = initial;
  const changed = (core: StandIn) => core.fire("live-monitor://changed", list);
  const standIn = installStandInCore({
    state: { cookiesSet: true },
    handlers: {
      get_live_monitor: () => list,
      add_monitored_channel: (args, core) => {
        const handle = (String(args.input).split("/").filter(Boolean).pop() ?? "").replace(/^@/, "").toLowerCase();
        if (handle === "") throw "Informe um handle ou URL do canal.";
        if (list.some((other) => other.handle === handle && other.platform === args.platform)) throw "Esse canal já está na lista.";
        const added = channel(list.length + 100, { id: `new-${handle}`, handle, platform: args.platform as MonitoredChannel["platform"], label: (args.label as string | null) ?? handle, recordChat: args.recordChat as boolean, maxHeight: args.maxHeight as number | null });
        list = [...list, added];
        changed(core);
        return added;
      },
      update_monitored_channel: (args, core) => {
        if (options.failUpdate) throw options.failUpdate;
        list = list.map((other) => (other.id === args.id ? { ...other, ...(args.settings as object) } : other));
        changed(core);
        return null;
      },
      toggle_monitored_channel: () => {
        throw "Canal não encontrado.";
      },
    },
  });
  return { standIn, list: () => list };
}

async function mount() {
  const rendered = await render(
    <I18nextProvider i18n={i18n}>
      <MonitoringDialog open onOpenChange={() => {}} />
    </I18nextProvider>,
  );
  await settle();
  return rendered;
}

it("warns about more than 10 channels only", async () => {
  monitorCore(Array.from({ length: 10 }, (_, n) => channel(n)));
  page = await mount();
  expect(document.querySelectorAll("[data-testid=monitor-card]")).toHaveLength(10);
  expect($("[data-testid=many-channels]")).toBeNull();
  expect(text("[data-testid=channel-count]")).toBe("10 canais");
  page.unmount();
  removeCore();

  monitorCore(Array.from({ length: 11 }, (_, n) => channel(n)));
  page = await mount();
  expect(text("[data-testid=many-channels]")).toContain("Muitos canais monitorados");
});

it("tells when each channel was checked, filters and follows the rotation", async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW * 1000);
  const core = monitorCore([channel(1, { lastCheckedAt: NOW - 45 }), channel(2, { lastCheckedAt: NOW - 7300 }), channel(3, { lastCheckedAt: null })]);
  page = await mount();
  const agos = [...document.querySelectorAll("[data-testid=monitor-card]")].map((card) => card.querySelector("[data-testid=checked-ago]")?.textContent ?? null);
  expect(agos).toEqual(["há 45s", "há 2 h", null]);

  await settle(() => core.standIn.fire("live-monitor://progress", { justChecked: "ch-2", nextUp: "ch-3", secondsUntilNext: 12 }));
  expect(text("[data-testid=rotation]")).toContain("Canal 2");
  expect(text("[data-testid=countdown]")).toBe("12s");
  expect(text('[data-id="ch-2"] [data-testid=status-chip]')).toBe("Verificando");

  await typeInto($("[data-testid=monitor-filter]"), "  xyz ");
  expect(text("[data-testid=monitor-no-match]")).toBe('Nenhum canal encontrado para "xyz".');
  await typeInto($("[data-testid=monitor-filter]"), "CANAL 1");
  expect(document.querySelectorAll("[data-testid=monitor-card]")).toHaveLength(1);
});

const openAdd = async () => {
  const add = [...document.querySelectorAll("[data-testid=monitoring-dialog] button")].find((button) => button.textContent === "Adicionar canal") as HTMLButtonElement;
  await settle(() => add.click());
};

it("refuses a channel already followed and keeps the dialog open; Enter adds", async () => {
  const core = monitorCore([channel(1, { handle: "gaules" })]);
  page = await mount();
  await openAdd();
  await typeInto($("[data-testid=handle-field]"), "https://www.youtube.com/@CazeTV/live");
  expect((($("[data-testid=platform-choice]") as HTMLSelectElement).value)).toBe("youtube");
  expect(($("[data-testid=label-field]") as HTMLInputElement).value).toBe("CazeTV");
  expect(text("[data-testid=detected]")).toBe("Detectado: YouTube · CazeTV");

  await typeInto($("[data-testid=handle-field]"), "https://www.twitch.tv/gaules");
  await settle(() => ($("[data-testid=channel-submit]") as HTMLButtonElement).click());
  expect(text("[data-testid=channel-error]")).toBe("Esse canal já está na lista.");
  expect($("[data-testid=channel-dialog]")).not.toBeNull();

  await typeInto($("[data-testid=handle-field]"), "@outro");
  await pressEnter($("[data-testid=handle-field]"));
  expect(core.list().map((entry) => entry.handle)).toEqual(["gaules", "outro"]);
  expect($("[data-testid=channel-dialog]")).toBeNull();
});

it("turns to editing the added channel when its settings cannot be stored, keeping the choices", async () => {
  const core = monitorCore([], { failUpdate: "Falha ao salvar" });
  page = await mount();
  await openAdd();
  await typeInto($("[data-testid=handle-field]"), "@novo");
  // A chat channel chosen makes the add a two-step save.
  const choose = [...document.querySelectorAll("[data-testid=channel-dialog] button")].find((button) => button.textContent === "Escolher canais do chat") as HTMLButtonElement;
  await settle(() => choose.click());
  const field = $("[data-testid=chat-channels-modal] input");
  await typeInto(field, "https://kick.com/outro");
  await pressEnter(field);
  const done = [...document.querySelectorAll("[data-testid=chat-channels-modal] button")].find((button) => button.textContent === "Concluir") as HTMLButtonElement;
  await settle(() => done.click());
  await settle(() => ($("[data-testid=channel-submit]") as HTMLButtonElement).click());

  expect(core.list().map((entry) => entry.id)).toEqual(["new-novo"]);
  expect(text("[data-testid=channel-dialog] .modal-title")).toBe("Configurações do canal");
  expect(text("[data-testid=channel-error]")).toBe("Falha ao salvar");
  expect(text("[data-testid=channel-dialog]")).toContain("outro");
  expect(text("[data-testid=channel-submit]")).toBe("Salvar");
  const updates = core.standIn.log.filter((entry) => entry.name === "update_monitored_channel");
  await settle(() => ($("[data-testid=channel-submit]") as HTMLButtonElement).click());
  const retried = core.standIn.log.filter((entry) => entry.name === "update_monitored_channel");
  expect(retried.length).toBe(updates.length + 1);
  expect(retried.at(-1)?.args).toMatchObject({ id: "new-novo", settings: { chatChannels: ["kick:outro"] } });
});
