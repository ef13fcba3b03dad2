import { describe, expect, it } from "vitest";
import { openPage, usePages } from "./harness";

usePages();

const MB = 1024 * 1024;

describe("tools dialog", () => {
  it("blocks the page, ignores Escape and clicks outside, and shows the install's progress", async () => {
    const opened = await openPage({
      scenario: {
        state: {
          dependencies: {
            ffmpeg: true,
            ffmpegPinned: false,
            ytdlp: true,
            deno: false,
            toolsPath: "/t",
            ffmpegVersion: "7.1.1",
          },
        },
        hold: ["install_dependencies"],
      },
    });
    const { page } = opened;
    const dialog = page.getByTestId("tools-dialog");
    await dialog.waitFor();
    expect(await dialog.getByRole("heading").textContent()).toBe("Dependências necessárias");
    const rows = await dialog.locator(".tool-row").allTextContents();
    expect(rows).toEqual(["FFmpegOutra versão", "yt-dlpInstalado", "DenoNão instalado"]);
    expect(await dialog.textContent()).toContain("7.1.1");

    await page.keyboard.press("Escape");
    await page.mouse.click(10, 400);
    expect(await dialog.isVisible()).toBe(true);

    await dialog.getByRole("button", { name: "Instalar dependências" }).click();
    const busy = dialog.getByRole("button", { name: "Instalando…" });
    expect(await busy.isDisabled()).toBe(true);
    expect(await dialog.getByRole("button", { name: "Fechar o programa" }).isDisabled()).toBe(true);

    await opened.fire("dependencies://progress", { step: "ffmpeg", phase: "download", downloaded: MB, total: 2 * MB });
    expect(await page.getByTestId("install-progress").textContent()).toBe("FFmpeg · Baixando 1.0 MB / 2.0 MB (50%)");
    expect(await dialog.locator(".progress-fill").getAttribute("style")).toContain("width: 50%");
    await page.keyboard.press("Escape");
    expect(await dialog.isVisible()).toBe(true);
    await opened.shot("tools-dialog-installing");

    await opened.fire("dependencies://progress", { step: "deno", phase: "extract", downloaded: 0, total: 0 });
    expect(await page.getByTestId("install-progress").textContent()).toBe("Deno · Extraindo");
    expect(await dialog.locator(".progress-unknown").count()).toBe(1);

    // The stand-in installs for real now: the status event closes the dialog for good.
    await opened.release("install_dependencies");
    await dialog.waitFor({ state: "detached" });
    await opened.fire("dependencies://status", {
      ffmpeg: false,
      ffmpegPinned: false,
      ytdlp: false,
      deno: false,
      toolsPath: "",
      ffmpegVersion: "",
    });
    await page.waitForTimeout(100);
    expect(await page.getByTestId("tools-dialog").count()).toBe(0);
  });

  it("keeps an install refusal in red until the next attempt", async () => {
    const opened = await openPage({
      scenario: {
        state: { dependencies: { ffmpeg: false, ffmpegPinned: false, ytdlp: true, deno: true, toolsPath: "", ffmpegVersion: "7.1.1" } },
        refuse: { install_dependencies: "Falha ao baixar o FFmpeg: rede indisponível" },
      },
    });
    const dialog = opened.page.getByTestId("tools-dialog");
    await dialog.getByRole("button", { name: "Instalar dependências" }).click();
    const refusal = dialog.getByRole("alert");
    expect(await refusal.textContent()).toBe("Falha ao baixar o FFmpeg: rede indisponível");
    expect(await dialog.getByRole("button", { name: "Instalar dependências" }).isEnabled()).toBe(true);
    await opened.shot("tools-dialog-refused");
  });

  it("closes the window from its link", async () => {
    const opened = await openPage({
      scenario: { state: { dependencies: { ffmpeg: false, ffmpegPinned: false, ytdlp: false, deno: false, toolsPath: "", ffmpegVersion: "" } } },
    });
    await opened.page.getByRole("button", { name: "Fechar o programa" }).click();
    expect((await opened.state()).window.closed).toBe(true);
  });
});

describe("encoder set-up", () => {
  it("waits for detection, recommends what works and closes when the choice comes back", async () => {
    const opened = await openPage({ scenario: { state: { encoder: null, detectedEncoders: ["vaapi"] }, hold: ["detect_encoders"] } });
    const { page } = opened;
    const dialog = page.getByTestId("encoder-setup");
    await dialog.getByText("Verificando a placa de vídeo…").waitFor();
    await opened.release("detect_encoders");
    const choices = dialog.locator(".choice");
    await choices.first().waitFor();
    expect(await choices.allTextContents()).toEqual([
      "AMD / IntelRecomendadoRápido, para placas AMD e Intel (VAAPI)",
      "CPUFunciona em qualquer máquina, mais lento",
      "NVIDIANão encontrada nesta máquina",
    ]);
    expect(await choices.nth(2).getAttribute("data-missing")).toBe("true");
    await page.keyboard.press("Escape");
    expect(await dialog.isVisible()).toBe(true);
    await opened.shot("encoder-setup");

    await choices.nth(1).click();
    await dialog.waitFor({ state: "detached" });
    const log = await opened.log();
    expect(log.find((entry) => entry.name === "set_encoder")?.args).toEqual({ encoder: "cpu" });
    expect(log.filter((entry) => entry.name === "detect_encoders")).toHaveLength(1);
  });

  it("is not asked while ffmpeg or yt-dlp is missing, nor once an encoder is stored", async () => {
    const missing = await openPage({
      scenario: { state: { encoder: null, dependencies: { ffmpeg: false, ffmpegPinned: false, ytdlp: true, deno: true, toolsPath: "", ffmpegVersion: "" } } },
    });
    await missing.page.getByTestId("tools-dialog").waitFor();
    expect(await missing.page.getByTestId("encoder-setup").count()).toBe(0);

    const chosen = await openPage({ scenario: { state: { encoder: "vaapi", detectedEncoders: ["vaapi"] } } });
    await chosen.page.getByTestId("app-version").waitFor();
    await chosen.page.waitForTimeout(200);
    expect(await chosen.page.getByTestId("encoder-setup").count()).toBe(0);
  });
});

describe("encoder check", () => {
  it("proposes AMD / Intel for a missing NVIDIA and, once kept, asks again only for a new list", async () => {
    const opened = await openPage({ scenario: { state: { encoder: "nvidia", detectedEncoders: ["vaapi"] } } });
    const { page } = opened;
    const dialog = page.getByTestId("encoder-check");
    await dialog.waitFor();
    expect(await dialog.getByRole("heading").textContent()).toBe("O codificador NVIDIA não funcionou");
    expect(await dialog.getByRole("button").allTextContents()).toEqual(["Manter NVIDIA", "Usar AMD / Intel"]);
    await opened.shot("encoder-check");

    await dialog.getByRole("button", { name: "Manter NVIDIA" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.evaluate(() => localStorage.getItem("quorvanto.encoderCheck.kept"))).toBe("nvidia|vaapi");

    await page.reload();
    await page.getByTestId("app-version").waitFor();
    await page.waitForTimeout(300);
    expect(await page.getByTestId("encoder-check").count()).toBe(0);

    const newList = await openPage({
      scenario: { state: { encoder: "nvidia", detectedEncoders: ["vaapi", "cpu"] } },
      storage: { "quorvanto.encoderCheck.kept": "nvidia|vaapi" },
    });
    await newList.page.getByTestId("encoder-check").waitFor();
    await newList.page.getByRole("button", { name: "Usar AMD / Intel" }).click();
    const log = await newList.log();
    expect(log.find((entry) => entry.name === "set_encoder")?.args).toEqual({ encoder: "vaapi" });
  });

  it("stays quiet when the stored encoder works", async () => {
    const opened = await openPage({ scenario: { state: { encoder: "vaapi", detectedEncoders: ["vaapi", "cpu"] } } });
    await opened.page.getByTestId("app-version").waitFor();
    await opened.page.waitForTimeout(300);
    expect(await opened.page.getByTestId("encoder-check").count()).toBe(0);
    expect((await opened.log()).filter((entry) => entry.name === "detect_encoders")).toHaveLength(1);
  });
});
