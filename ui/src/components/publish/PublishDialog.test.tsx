import { I18nextProvider } from "react-i18next";
import { toast } from "sonner";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { i18n } from "../../i18n";
import { deferred } from "../../testing/async";
import { render, settle, type Rendered } from "../../testing/render";
import { PublishDialog, type PublishTarget } from "./PublishDialog";

// One stand-in core for the file: the key status store follows its event for the life of the page.
interface Call {
  name: string;
  args: Record<string, unknown> | undefined;
}
const calls: Call[] = [];
const listeners = new Map<string, ((payload: unknown) => void)[]>();
let keySet = false;
let answer: (name: string, args: Record<string, unknown> | undefined) => Promise<unknown>;

const PROFILES = {
  profiles: [
    { id: "p1", name: "Canal Um", accounts: [{ id: "yt1", platform: "youtube", handle: "@um" }, { id: "tt1", platform: "tiktok", handle: "@um.tt" }] },
    { id: "p2", name: "Canal Dois", accounts: [{ id: "yt2", platform: "youtube", handle: "@dois" }] },
  ],
};

function emitKey(next: boolean) {
  keySet = next;
  for (const handler of listeners.get("zernio-auth://changed") ?? []) handler({ keySet: next });
}

function standardAnswer(name: string, args: Record<string, unknown> | undefined): Promise<unknown> {
  switch (name) {
    case "get_zernio_status":
      return Promise.resolve({ keySet });
    case "set_zernio_key":
      emitKey(true);
      return Promise.resolve(null);
    case "clear_zernio_key":
      emitKey(false);
      return Promise.resolve(null);
    case "zernio_resolve":
      return Promise.resolve(PROFILES);
    case "zernio_upload_media":
      return Promise.resolve({ publicUrl: "https://cdn.example/v.mp4" });
    case "zernio_create_post":
      return Promise.resolve({ id: `post-${calls.length}` });
    default:
      return Promise.reject(`${name} unknown ${JSON.stringify(args ?? {})}`);
  }
}

beforeAll(() => {
  void i18n.changeLanguage("pt");
  window.core = {
    invoke: (name, args) => {
      calls.push({ name, args: args as Record<string, unknown> | undefined });
      return answer(name, args as Record<string, unknown> | undefined);
    },
    listen: (name, handler) => {
      listeners.set(name, [...(listeners.get(name) ?? []), handler]);
      return () => listeners.set(name, (listeners.get(name) ?? []).filter((entry) => entry !== handler));
    },
    emit: () => {},
  };
});

let page: Rendered | undefined;
beforeEach(() => {
  calls.length = 0;
  answer = standardAnswer;
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const TARGET: PublishTarget = { title: "Minha live", playUrl: null, videoFileName: "videos/minha-live.mp4", itemId: "item-1" };

async function open(target: PublishTarget = TARGET) {
  page = await render(
    <I18nextProvider i18n={i18n}>
      <PublishDialog open onOpenChange={() => {}} target={target} />
    </I18nextProvider>,
  );
  await settle();
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const text = (selector: string) => $(selector)?.textContent ?? "";
const names = () => calls.map((call) => call.name).filter((name) => name !== "get_ui_prefs");

function button(label: string, within: ParentNode = document): HTMLButtonElement {
  const found = [...within.querySelectorAll<HTMLButtonElement>("button")].find((node) => node.textContent?.trim() === label);
  if (!found) throw new Error(`no button "${label}"`);
  return found;
}

async function type(input: HTMLInputElement | HTMLTextAreaElement, value: string) {
  await settle(() => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function press(input: HTMLElement, key: string) {
  await settle(() => input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
}

const click = (node: HTMLElement) => settle(() => node.click());

async function toggleNetwork(network: string) {
  await click($(`.publish-network-card[data-network="${network}"] input`)!);
}

it("asks for the key on first use, stores it trimmed on Enter and keeps a key the service refused", async () => {
  emitKey(false);
  answer = (name, args) => (name === "zernio_resolve" ? Promise.reject("unauthorized") : standardAnswer(name, args));
  await open();
  expect($("[data-testid=zernio-setup]")).not.toBeNull();
  const field = $<HTMLInputElement>("[data-testid=zernio-setup-key]")!;
  expect(field.type).toBe("password");
  await type(field, "  sk_abc ");
  expect(names()).not.toContain("set_zernio_key");
  await press(field, "Enter");
  await settle();
  expect(calls.filter((call) => call.name === "set_zernio_key").map((call) => call.args)).toEqual([{ key: "sk_abc" }]);
  expect(text("[data-testid=zernio-setup-status]")).toBe("O Zernio não aceitou essa chave. Confira e cole de novo.");
  expect(names()).not.toContain("clear_zernio_key");
  expect(button("Concluir").disabled).toBe(true);

  // Leaving the field after Enter saves nothing twice; a good key is accepted.
  await settle(() => field.dispatchEvent(new FocusEvent("blur", { bubbles: true })));
  answer = standardAnswer;
  await type(field, "sk_good");
  await settle(() => field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
  await settle();
  expect(calls.filter((call) => call.name === "set_zernio_key").map((call) => call.args)).toEqual([{ key: "sk_abc" }, { key: "sk_good" }]);
  expect(text("[data-testid=zernio-setup-status]")).toBe("Chave aceita, 2 canal(is) neste workspace.");
  expect(document.body.textContent).not.toContain("sk_good");
  await click(button("Concluir"));
  expect($("[data-testid=publish-dialog]")).not.toBeNull();
});

it("shows the saved key as dots until focus and goes back to first use when it is removed", async () => {
  emitKey(true);
  await open();
  await click($("[data-testid=zernio-status-label]")!);
  const field = $<HTMLInputElement>("[data-testid=zernio-key-field]")!;
  expect(field.value).toBe("••••••••••••••••••••••••");
  expect(field.readOnly).toBe(true);
  expect(text("[data-testid=zernio-key-status]")).toBe("2 canal(is) carregado(s)");
  await settle(() => field.focus());
  expect(field.value).toBe("");
  await click(button("Remover chave salva"));
  await settle();
  expect(names()).toContain("clear_zernio_key");
  expect($("[data-testid=zernio-setup]")).not.toBeNull();
  expect($("[data-testid=zernio-key-dialog]")).toBeNull();
});

it("keeps the saved key when the dialog's own lookup is refused", async () => {
  emitKey(true);
  answer = (name, args) => (name === "zernio_resolve" ? Promise.reject("unauthorized") : standardAnswer(name, args));
  await open();
  await click(button("Continuar"));
  expect(text("[data-testid=publish-workspace]")).toBe("Essa chave não foi aceita pelo Zernio. Verifique e tente de novo.Abrir a chave");
  expect(names()).not.toContain("clear_zernio_key");
});

async function chooseYoutubeAndTiktokOnBoth() {
  await click(button("Continuar"));
  expect(text("[data-testid=publish-channels]")).toContain("2 canal(is)");
  await toggleNetwork("youtube");
  await toggleNetwork("tiktok");
  await click($<HTMLButtonElement>(".publish-channel-card:nth-child(2)")!);
  await toggleNetwork("youtube");
  await click(button("Continuar"));
  // Fill the first channel: YouTube now, TikTok scheduled.
  await click($<HTMLButtonElement>(".publish-channel-card:nth-child(1)")!);
  await type($<HTMLInputElement>("[data-testid=network-form-youtube] input")!, "Meu título");
  await click($<HTMLButtonElement>('.publish-tab[data-network="tiktok"]')!);
  const tiktok = $("[data-testid=network-form-tiktok]")!;
  await settle(() => {
    const select = tiktok.querySelector<HTMLSelectElement>("select")!;
    select.value = "PUBLIC_TO_EVERYONE";
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  const consent = [...tiktok.querySelectorAll<HTMLLabelElement>(".publish-toggle")].find((node) => node.textContent?.includes("Confirmo"))!;
  await click(consent.querySelector("input")!);
  await click(button("Agendar", tiktok));
  const when = tiktok.querySelector<HTMLInputElement>('input[type="datetime-local"]')!;
  await type(when, "2027-05-06T18:30");
  // The second channel's YouTube needs its title.
  await click($<HTMLButtonElement>(".publish-channel-card:nth-child(2)")!);
  expect(text("[data-testid=network-form-youtube]")).toContain("Título é obrigatório.");
  expect(text("[data-testid=publish-summary]")).toBe("2 canal(is) · 3 rede(s) selecionada(s) · 3 envio(s) ao Zernio");
  await type($<HTMLInputElement>("[data-testid=network-form-youtube] input")!, "Outro título");
}

it("uploads once and creates one post per channel and schedule", async () => {
  emitKey(true);
  await open();
  await chooseYoutubeAndTiktokOnBoth();
  const send = $<HTMLButtonElement>("[data-testid=publish-send]")!;
  expect(send.textContent).toBe("Agendar");
  const success = vi.spyOn(toast, "success");
  await click(send);
  await settle();
  expect(calls.filter((call) => call.name === "zernio_upload_media").map((call) => call.args)).toEqual([
    { filename: "videos/minha-live.mp4", contentType: "video/mp4" },
  ]);
  const posts = calls.filter((call) => call.name === "zernio_create_post").map((call) => call.args!.payload as Record<string, unknown>);
  expect(posts.map((post) => [post.channelId, post.publishNow, post.scheduledFor])).toEqual([
    ["p1", true, undefined],
    ["p1", false, "2027-05-06T18:30:00"],
    ["p2", true, undefined],
  ]);
  expect(posts.every((post) => JSON.stringify(post.mediaItems) === '[{"type":"video","url":"https://cdn.example/v.mp4"}]')).toBe(true);
  expect(success).toHaveBeenCalledWith("3 post(s) enviados pro Zernio.");
});

it("shows the service's refusal when every post fails", async () => {
  emitKey(true);
  answer = (name, args) => (name === "zernio_create_post" ? Promise.reject('http_422:create_post:{"error":"bad"}') : standardAnswer(name, args));
  await open();
  await chooseYoutubeAndTiktokOnBoth();
  await click($("[data-testid=publish-send]")!);
  await settle();
  expect(text("[data-testid=publish-overlay]")).toContain("Falha na publicação");
  expect(text("[data-testid=publish-error-message]")).toBe('create_post:{"error":"bad"}');
  await click(button("OK"));
  expect($("[data-testid=publish-overlay]")).toBeNull();
});

it("creates no post when cancelled during the upload, and keeps those made when cancelled while posting", async () => {
  emitKey(true);
  const upload = deferred<unknown>();
  answer = (name, args) => (name === "zernio_upload_media" ? upload.promise : standardAnswer(name, args));
  await open();
  await chooseYoutubeAndTiktokOnBoth();
  await click($("[data-testid=publish-send]")!);
  expect($("[data-testid=publish-overlay]")?.dataset.phase).toBe("uploading");
  await click(button("Cancelar", $("[data-testid=publish-overlay]")!));
  await settle(() => upload.resolve({ publicUrl: "https://cdn.example/v.mp4" }));
  expect(names()).not.toContain("zernio_create_post");

  const firstPost = deferred<unknown>();
  answer = (name, args) => (name === "zernio_create_post" ? firstPost.promise : standardAnswer(name, args));
  await click($("[data-testid=publish-send]")!);
  await settle();
  expect(text("[data-testid=publish-overlay]")).toContain("Publicando 0/3");
  await click(button("Cancelar", $("[data-testid=publish-overlay]")!));
  await settle(() => firstPost.resolve({ id: "made" }));
  expect(calls.filter((call) => call.name === "zernio_create_post")).toHaveLength(1);
});

it("refuses a target without a file before any upload", async () => {
  emitKey(true);
  await open({ ...TARGET, videoFileName: null });
  await chooseYoutubeAndTiktokOnBoth();
  const refused = vi.spyOn(toast, "error");
  await click($("[data-testid=publish-send]")!);
  expect(refused).toHaveBeenCalledWith("Vídeo da publicação não disponível em disco.");
  expect(names()).not.toContain("zernio_upload_media");
});

it("moves through the step bar by keyboard within the reachable steps", async () => {
  emitKey(true);
  await open();
  const first = $<HTMLButtonElement>('[data-step="1"]')!;
  await press(first, "ArrowRight");
  expect($<HTMLButtonElement>('[data-step="2"]')!.getAttribute("aria-selected")).toBe("true");
  expect($<HTMLButtonElement>('[data-step="3"]')!.disabled).toBe(true);
  await press($<HTMLButtonElement>('[data-step="2"]')!, "ArrowRight");
  expect($<HTMLButtonElement>('[data-step="2"]')!.getAttribute("aria-selected")).toBe("true");
  await press($<HTMLButtonElement>('[data-step="2"]')!, "ArrowLeft");
  expect($<HTMLButtonElement>('[data-step="1"]')!.getAttribute("aria-selected")).toBe("true");
});
