// Opens pages of the built interface in Chromium with the stand-in core in
// place of the desktop shell's bridge.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, inject } from "vitest";
import type { LogEntry, Scenario, StandInState } from "../../src/testing/standInCore";

const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

// Headless, offline and without anything that reaches out on its own. Playwright
// gives every launch a fresh temporary --user-data-dir.
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

let browser: Browser | undefined;
const contexts: BrowserContext[] = [];

/** Starts one browser for the test file and closes every page after each test. */
export function usePages(): void {
  beforeAll(async () => {
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  });
  afterEach(async () => {
    for (const context of contexts.splice(0)) await context.close();
  });
  afterAll(async () => {
    await browser?.close();
  });
}

export interface OpenOptions {
  /** The path of the page ("/" by default). */
  path?: string;
  /** Without a scenario the page runs as in an ordinary browser, outside the shell. */
  scenario?: Scenario | null;
  /** Local storage the page finds at its first load. */
  storage?: Record<string, string>;
  locale?: string;
  colorScheme?: "light" | "dark";
  /** Stops the page's timers: they run only when the test moves the clock (page.clock.runFor). */
  pausedClock?: boolean;
}

export interface OpenedPage {
  page: Page;
  /** Delivers an event from the stand-in core. */
  fire(event: string, payload: unknown): Promise<void>;
  release(name: string, outcome?: { value?: unknown; error?: string }): Promise<void>;
  heldCount(name: string): Promise<number>;
  log(): Promise<LogEntry[]>;
  state(): Promise<StandInState>;
  /** Saves a picture of the page under test-output/pages/. */
  shot(name: string): Promise<string>;
  errors: string[];
}

export async function openPage(options: OpenOptions = {}): Promise<OpenedPage> {
  if (!browser) throw new Error("usePages() was not called in this file");
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    locale: options.locale ?? "pt-BR",
    colorScheme: options.colorScheme ?? "light",
  });
  contexts.push(context);
  if (options.pausedClock) {
    await context.clock.install({ time: 0 });
    await context.clock.pauseAt(1000);
  }
  // Seeded once, so a reload finds what the page itself stored.
  await context.addInitScript((storage) => {
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  }, options.storage ?? {});
  if (options.scenario !== null) {
    await context.addInitScript((scenario) => {
      (window as unknown as { __qvScenario: unknown }).__qvScenario = scenario;
    }, options.scenario ?? {});
    await context.addInitScript({ content: inject("standInScript") });
  }
  const page = await context.newPage();
  // A step that cannot happen fails with its own message, well before the test's time runs out.
  page.setDefaultTimeout(30_000);
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(inject("baseUrl") + (options.path ?? "/"));

  // Runs in the page: the stand-in's controller left there by its script.
  type Controller = {
    fire(event: string, payload: unknown): void;
    release(name: string, outcome?: unknown): Promise<void>;
    heldCount(name: string): number;
    log: LogEntry[];
    state: StandInState;
  };
  type Paged = Window & { __standIn: Controller };

  return {
    page,
    errors,
    fire: (event, payload) => page.evaluate(([e, p]) => (window as unknown as Paged).__standIn.fire(e, p), [event, payload] as const),
    release: (name, outcome) =>
      page.evaluate(([n, o]) => (window as unknown as Paged).__standIn.release(n, o), [name, outcome] as const),
    heldCount: (name) => page.evaluate((n) => (window as unknown as Paged).__standIn.heldCount(n), name),
    log: () => page.evaluate(() => (window as unknown as Paged).__standIn.log),
    state: () => page.evaluate(() => (window as unknown as Paged).__standIn.state),
    async shot(name) {
      const dir = inject("outputDir");
      mkdirSync(dir, { recursive: true });
      const file = join(dir, `${name}.png`);
      await page.screenshot({ path: file });
      return file;
    },
  };
}

/** The arguments of each call of command `name` the page has made so far. */
export const invokes = async (opened: OpenedPage, name: string) =>
  (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);

/** Waits until the splash has gone, so the page itself can be used. */
export async function pageReady(opened: OpenedPage): Promise<void> {
  await opened.page.waitForSelector("[data-testid=app-version], .status-screen, .update-gate, .page", { state: "attached" });
  await opened.page.waitForSelector("[data-testid=splash]", { state: "detached" });
}

/** A decoded PNG: RGBA bytes, row after row. */
export interface Pixels {
  width: number;
  height: number;
  data: number[];
}

/** Decodes a screenshot's PNG in the page, so a test can read its pixels. */
export const pixelsOf = (page: Page, png: Buffer): Promise<Pixels> =>
  page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(image, 0, 0);
    return { width: image.width, height: image.height, data: Array.from(ctx.getImageData(0, 0, image.width, image.height).data) };
  }, png.toString("base64"));
