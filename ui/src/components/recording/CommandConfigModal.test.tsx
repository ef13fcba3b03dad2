import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { ChannelCommandConfig } from "../../domains/recording/chatCommands";
import { i18n } from "../../i18n";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { CommandConfigModal } from "./CommandConfigModal";
import { $, pressEnter, text, typeInto } from "../../testing/input";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
  removeCore();
});

/** The core's command settings store: every upsert answers with the changed list in the event. */
function commandStore(initial: ChannelCommandConfig[] = []): { standIn: StandIn; list: () => ChannelCommandConfig[] } {
  let list = initial;
  const standIn = installStandInCore({
    handlers: {
      get_command_config: () => list,
      upsert_channel_config: (args, core) => {
        const config = args.config as ChannelCommandConfig;
        list = list.some((other) => other.id === config.id) ? list.map((other) => (other.id === config.id ? config : other)) : [...list, config];
        core.fire("command-config://changed", list);
        return null;
      },
    },
  });
  return { standIn, list: () => list };
}

async function open(initialChannels: string[] = []) {
  const seen: { channels: string[] } = { channels: initialChannels };
  function Harness() {
    const [channels, setChannels] = useState(initialChannels);
    seen.channels = channels;
    return <CommandConfigModal open onOpenChange={() => {}} kind="clip" channels={channels} onChannelsChange={setChannels} defaultUrl="https://www.twitch.tv/gaules" />;
  }
  page = await render(
    <I18nextProvider i18n={i18n}>
      <Harness />
    </I18nextProvider>,
  );
  return seen;
}

it("adds a channel on Enter, storing a new configuration, and refuses video links", async () => {
  const store = commandStore();
  const seen = await open();
  expect(text("[data-testid=command-config-modal]")).toContain("Nenhum canal ainda.");
  const field = $("[data-testid=command-channel-field] input");
  await typeInto(field, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  await pressEnter(field);
  expect(text("[data-testid=command-channel-field] [role=alert]")).toContain("não diz de qual canal");
  await typeInto(field, "nada");
  await pressEnter(field);
  expect(text("[data-testid=command-channel-field] [role=alert]")).toBe("Use um link de canal da Twitch, Kick ou YouTube.");

  await typeInto(field, "https://www.twitch.tv/Gaules");
  await pressEnter(field);
  expect(seen.channels).toEqual(["twitch:gaules"]);
  expect(store.list()).toMatchObject([{ platform: "twitch", channel: "gaules", clip: { command: "!clipar", users: [] } }]);
  expect($("[data-testid=command-channel-field] [role=alert]")).toBeNull();
  expect(text("[data-testid=command-card]")).toContain("Com a lista vazia o comando não funciona. Adicione pelo menos um nick.");
});

it("stores a nick once, cleaned, drops blanks typed in the command word and warns of a blank command", async () => {
  const store = commandStore();
  await open(["twitch:gaules"]);
  const nick = $("[data-testid=nick-field]");
  await typeInto(nick, "@Fulano ");
  await pressEnter(nick);
  await typeInto(nick, "fulano");
  await pressEnter(nick);
  expect(store.list()[0]!.clip.users).toEqual(["fulano"]);
  expect(text("[data-testid=nick-list]")).toBe("fulano");
  expect(text("[data-testid=command-card]")).toContain("Só esses nicks podem usar o comando.");

  const word = $("[data-testid=command-word]");
  await typeInto(word, "!cor te");
  expect((word as HTMLInputElement).value).toBe("!corte");
  expect(store.list()[0]!.clip).toEqual({ command: "!corte", users: ["fulano"] });
  expect(text("[data-testid=command-card]")).toContain("No chat: !corte 60 nome do clipe");

  await typeInto(word, " ");
  expect(store.list()[0]!.clip.command).toBe("");
  expect(text("[data-testid=command-card]")).toContain("Sem comando, este canal não escuta nada.");
  expect(text("[data-testid=command-card]")).toContain("No chat: !clipar 60");
});

it("shows the clip history newest first and lets markers be visited, renamed and deleted", async () => {
  commandStore();
  const calls: string[] = [];
  const closes: boolean[] = [];
  const viewer = (kind: "clip" | "mark") => (
    <I18nextProvider i18n={i18n}>
      <CommandConfigModal
        open
        onOpenChange={(next) => closes.push(next)}
        kind={kind}
        channels={[]}
        onChannelsChange={() => {}}
        showViewer
        clipLogs={[
          { id: "l1", channel: "twitch:gaules", nick: "fulano", name: "primeiro", seconds: 29.6, startSeconds: 40, endSeconds: 70, clipItemId: null },
          { id: "l2", channel: "twitch:gaules", nick: "beltrano", name: "segundo", seconds: 10, startSeconds: 90, endSeconds: 100, clipItemId: "c2" },
        ]}
        markers={[
          { id: "m2", channel: "kick:casimiro", nick: "", text: "", atSeconds: 125 },
          { id: "m1", channel: "twitch:gaules", nick: "fulano", text: "gol", atSeconds: 61 },
        ]}
        onSeek={(seconds) => calls.push(`seek ${seconds}`)}
        onRenameMarker={(id, text) => calls.push(`rename ${id} ${text}`)}
        onDeleteMarker={(id) => calls.push(`delete ${id}`)}
      />
    </I18nextProvider>
  );
  page = await render(viewer("clip"));
  const rows = [...document.querySelectorAll("[data-testid=clip-history] .viewer-row")].map((row) => row.textContent);
  expect(rows).toEqual(["segundo · beltrano · gaules · 10s pra trás00:01:30 – 00:01:40", "primeiro · fulano · gaules · 30s pra trás00:00:40 – 00:01:10"]);
  page.unmount();

  page = await render(viewer("mark"));
  const markers = () => [...document.querySelectorAll("[data-testid=marker-list] .viewer-main")].map((row) => row.textContent);
  expect(markers()).toEqual(["gol · fulano · gaules 00:01:01", "(sem texto) · Você · casimiro 00:02:05"]);
  await settle(() => (document.querySelector("[data-testid=marker-list] .viewer-main") as HTMLButtonElement).click());
  expect(calls).toEqual(["seek 61"]);
  expect(closes).toEqual([false]);

  const rename = () => document.querySelector('[data-testid=marker-list] [aria-label="Renomear"]') as HTMLButtonElement;
  await settle(() => rename().click());
  const field = $("[data-testid=marker-list] input");
  await typeInto(field, "  golaço ");
  await pressEnter(field);
  await settle(() => rename().click());
  await settle(() => $("[data-testid=marker-list] input")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
  expect($("[data-testid=marker-list] input")).toBeNull();
  // Escape leaves the rename only, not the dialog.
  expect(closes).toEqual([false]);
  await settle(() => (document.querySelector('[data-testid=marker-list] [aria-label="Apagar marcação"]') as HTMLButtonElement).click());
  expect(calls).toEqual(["seek 61", "rename m1 golaço", "delete m1"]);
});

it("builds quick edits on each other under one id before the core's event comes back", async () => {
  const standIn = installStandInCore({ handlers: { get_command_config: () => [], upsert_channel_config: () => null } });
  await open(["kick:casimiro"]);
  const nick = $("[data-testid=nick-field]");
  for (const name of ["ana", "bia"]) {
    await typeInto(nick, name);
    await pressEnter(nick);
  }
  await typeInto($("[data-testid=command-word]"), "!corta");
  const sent = standIn.log.filter((entry) => entry.name === "upsert_channel_config").map((entry) => (entry.args as { config: ChannelCommandConfig }).config);
  expect(new Set(sent.map((config) => config.id)).size).toBe(1);
  expect(sent.at(-1)?.clip).toEqual({ command: "!corta", users: ["ana", "bia"] });
  expect(text("[data-testid=nick-list]")).toBe("anabia");
});
