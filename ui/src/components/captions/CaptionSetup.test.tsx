import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";
import type { WhisperStatus } from "../../domains/whisper/model";

// The whisper stores live per module graph: every test starts a fresh one.
let page: Rendered | undefined;
freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

const STATUS = (installed: boolean): WhisperStatus => ({
  binaryInstalled: true,
  installedVariant: "vulkan",
  vadInstalled: false,
  alignRuntimeInstalled: true,
  alignLangs: ["es"],
  whisperPath: "/tools/whisper",
  models: [{ id: "small", label: "Small", approxBytes: 466_000_000, installed }],
});

async function openCaptionCard(status: WhisperStatus, model: Record<string, unknown> | null = { model: "small", language: "es", accel: "gpu" }) {
  installStandInCore({
    state: { captionPrefs: { model, style: null } },
    handlers: { get_whisper_status: () => status },
  });
  const { I18nextProvider } = await import("react-i18next");
  const { i18n } = await import("../../i18n");
  await i18n.changeLanguage("pt");
  const { CardEditorDialog } = await import("../automations/CardEditorDialog");
  const { defaultConfig } = await import("../../domains/automations/registry");
  const { render, settle } = await import("../../testing/render");
  const sources = { videos: [], media: [], textAssets: [], shapeAssets: [], overlays: [], folders: [], captionPresets: [], chatPresets: [], gradePresets: [], transitionPresets: [], scenePresets: [] };
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardEditorDialog open card={{ id: "c1", kind: "caption", x: 0, y: 0, config: defaultConfig("caption") }} reference={null} sources={sources} onConfig={() => {}} onClose={() => {}} />
    </I18nextProvider>,
  );
  await settle();
  return settle;
}

const box = () => document.querySelector<HTMLElement>("[data-testid=card-editor] [data-testid=caption-setup]");

it("the caption card's editor tells whether the saved model and engine are ready and opens the engine panel", async () => {
  const settle = await openCaptionCard(STATUS(true));
  await vi.waitFor(() => expect(box()?.textContent).toContain("Espanhol"));
  const text = box()!.textContent!;
  expect(text).toContain("Transcrição");
  expect(text).toContain("Motor e modelo instalados. A automação vai transcrever cada corte com estas configurações.");
  expect(text).toContain("Small");
  expect(text).toContain("GPU");
  expect(document.querySelector("[data-testid=caption-panel]")).toBeNull();
  const configure = [...box()!.querySelectorAll("button")].find((b) => b.textContent === "Configurar")!;
  await settle(() => configure.click());
  expect(document.querySelector("[data-testid=caption-panel]")).not.toBeNull();
});

it("without the chosen model the card warns that the cut goes out without captions", async () => {
  await openCaptionCard(STATUS(false));
  await vi.waitFor(() => expect(box()?.textContent).toContain("Falta instalar o motor ou baixar o modelo escolhido. Do jeito que está, o corte sai sem legenda e sem aviso."));
  expect(box()!.textContent).toContain("Nenhum modelo instalado");
});

it("with nothing saved the box judges the model a run takes (base, CPU), not the editor default", async () => {
  const status = STATUS(true);
  // The editor would start on "large-v3", installed here; a run without a saved model takes "base".
  await openCaptionCard({ ...status, models: [{ id: "large-v3", label: "Large v3", approxBytes: 3_100_000_000, installed: true }, { id: "base", label: "Base", approxBytes: 148_000_000, installed: false }] }, null);
  await vi.waitFor(() => expect(box()?.textContent).toContain("Falta instalar o motor ou baixar o modelo escolhido."));
  expect(box()!.textContent).toContain("Escolha o idioma");
  expect(box()!.textContent).toContain("CPU");
});

it("with nothing saved the engine panel opens on the run's choices, and a choice made there is what the box and the run take", async () => {
  const settle = await openCaptionCard({ ...STATUS(true), models: [{ id: "base", label: "Base", approxBytes: 148_000_000, installed: true }] }, null);
  const { automationCaptionPlan } = await import("../../domains/whisper/planBuilders");
  const { getCaptionModelPrefs } = await import("../../domains/captions/prefs");
  const configure = [...box()!.querySelectorAll("button")].find((b) => b.textContent === "Configurar")!;
  await settle(() => configure.click());
  const panel = (id: string) => document.querySelector<HTMLSelectElement>(`[data-testid=caption-panel] [data-testid=${id}]`)!;
  await vi.waitFor(() => expect(document.querySelector("[data-testid=caption-model-current]")?.textContent).toContain("Base"));
  const run = automationCaptionPlan(await getCaptionModelPrefs(), { sourceRel: "edits/a.mp4", durationSeconds: 5 });
  expect(run).toMatchObject({ model: "base", useGpu: false, resourceUsage: "medium" });
  expect(panel("caption-accel").value).toBe("cpu");
  expect(panel("caption-usage").value).toBe(run.resourceUsage);
  // The GPU build is installed: a run on the CPU needs the other one.
  expect(document.querySelector("[data-testid=caption-engine-button]")!.textContent).toBe("Trocar p/ CPU");

  await settle(() => {
    panel("caption-accel").value = "gpu";
    panel("caption-accel").dispatchEvent(new Event("change", { bubbles: true }));
  });
  // Resource use not picked: the run keeps its own default, and so does the panel.
  expect(panel("caption-usage").value).toBe("medium");
  const after = automationCaptionPlan(await getCaptionModelPrefs(), { sourceRel: "edits/a.mp4", durationSeconds: 5 });
  expect(after).toMatchObject({ useGpu: true, resourceUsage: "medium" });
  await settle(() => document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
  expect(document.querySelector("[data-testid=caption-panel]")).toBeNull();
  await vi.waitFor(() => expect(box()!.querySelector("[data-testid=caption-setup-accel]")!.textContent).toBe("GPU"));
});
