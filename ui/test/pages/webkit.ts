// Runs pages in WebKitGTK, the app's own web view, through WebKitWebDriver and
// the engine's MiniBrowser: a W3C WebDriver session on 127.0.0.1.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer } from "node:net";

const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
const BROWSER = process.env.WEBKIT_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

/** WebKit pages need the driver, the browser and a display. */
export const webkitAvailable = (): boolean => existsSync(DRIVER) && existsSync(BROWSER) && !!(process.env.DISPLAY || process.env.WAYLAND_DISPLAY);

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export interface WebKitPage {
  goto(url: string): Promise<void>;
  /** Runs `fn(arg)` in the page; a returned promise is awaited. */
  run<A, R>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R>;
  close(): Promise<void>;
}

/** `scriptTimeoutMs` bounds one script run (the driver's own default is 30 s). */
export async function openWebKit(scriptTimeoutMs = 120_000): Promise<WebKitPage> {
  const port = await freePort();
  const driver: ChildProcess = spawn(DRIVER, [`--port=${port}`], { stdio: "ignore", detached: true });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(base + path, { method, headers: { "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body) });
    const answer = (await response.json()) as { value: unknown };
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const stop = () => {
    if (driver.pid && driver.exitCode === null && driver.signalCode === null) {
      try {
        process.kill(-driver.pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
  };
  let session = "";
  try {
    for (let attempt = 0; ; attempt++) {
      try {
        await call("GET", "/status");
        break;
      } catch (error) {
        if (attempt > 100) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    const created = (await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: BROWSER, args: ["--automation"] } } },
    })) as { sessionId: string };
    session = created.sessionId;
    await call("POST", `/session/${session}/timeouts`, { script: scriptTimeoutMs });
  } catch (error) {
    stop();
    throw error;
  }
  const path = (rest: string) => `/session/${session}${rest}`;
  return {
    async goto(url) {
      await call("POST", path("/url"), { url });
    },
    async run(fn, arg) {
      const script = `return (${fn.toString()})(arguments[0]);`;
      return (await call("POST", path("/execute/sync"), { script, args: [arg] })) as never;
    },
    async close() {
      await call("DELETE", path("")).catch(() => undefined);
      stop();
    },
  };
}
