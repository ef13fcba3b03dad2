import { afterEach, describe, expect, it } from "vitest";
import { installStandInCore, removeCore } from "../testing/standInCore";
import { emit, insideShell, invoke, listen } from "./bridge";
import { currentWindow, dialogs, fileUrl, webviews } from "./shell";

afterEach(removeCore);

describe("inside the shell", () => {
  it("passes commands through and gives a command without arguments none", async () => {
    const standIn = installStandInCore({ handlers: { get_backend_status: (args) => ({ connected: true, echoed: args }) } });

    expect(insideShell()).toBe(true);
    await expect(invoke<string>("get_app_version")).resolves.toBe("1.31.2");
    await expect(invoke("get_backend_status", { someKey: 1 })).resolves.toEqual({
      connected: true,
      echoed: { someKey: 1 },
    });
    expect(standIn.log).toEqual([
      { kind: "invoke", name: "get_app_version" },
      { kind: "invoke", name: "get_backend_status", args: { someKey: 1 } },
    ]);
  });

  it("rejects with the core's error text, whatever shape the refusal had", async () => {
    installStandInCore({
      refuse: { get_app_version: "Pasta de conteúdo indisponível" },
      handlers: {
        get_backend_status: () => Promise.reject(new Error("bridge closed")),
        get_disk_status: () => Promise.reject({ code: 7 }),
      },
    });
    await expect(invoke("get_app_version")).rejects.toBe("Pasta de conteúdo indisponível");
    await expect(invoke("get_backend_status")).rejects.toBe("bridge closed");
    await expect(invoke("get_disk_status")).rejects.toBe('{"code":7}');
    await expect(invoke("submit_support", { reason: "x" })).rejects.toMatch(/missing required key channel$/);

    window.core!.invoke = () => {
      throw new Error("not ready");
    };
    // A throwing bridge must still give a promise, never an exception at the call site.
    await expect(invoke("get_app_version")).rejects.toBe("not ready");
  });

  it("delivers event payloads and unlistens exactly once", () => {
    const standIn = installStandInCore();
    const seen: unknown[] = [];
    const unlisten = listen<{ connected: boolean }>("backend://status", (payload) => seen.push(payload));

    standIn.fire("backend://status", { connected: true });
    unlisten();
    unlisten();
    standIn.fire("backend://status", { connected: false });

    expect(seen).toEqual([{ connected: true }]);
    expect(standIn.log.filter((entry) => entry.kind === "unlisten")).toHaveLength(1);
  });

  it("reaches the shell's own operations through the typed wrappers", async () => {
    const standIn = installStandInCore({ state: { webviews: ["main", "moments-popout"] } });
    await currentWindow.toggleMaximize();
    await expect(currentWindow.isMaximized()).resolves.toBe(true);
    await expect(webviews.create({ label: "moments-popout", url: "/moments/", title: "t", width: 1, height: 1, minWidth: 1, minHeight: 1 })).resolves.toEqual({ created: false });
    await expect(dialogs.confirm("?")).resolves.toBe(true);
    expect(fileUrl("/home/a b/c.ttf")).toBe("/home/a%20b/c.ttf");
    expect(standIn.log.map((entry) => entry.name)).toEqual([
      "window|toggle_maximize",
      "window|is_maximized",
      "webview|create",
      "dialog|confirm",
    ]);
  });
});

describe("outside the shell", () => {
  it("calls nothing, follows nothing and answers the shell's defaults", async () => {
    expect(insideShell()).toBe(false);
    await expect(invoke("get_app_version")).rejects.toMatch(/^get_app_version: /);

    const unlisten = listen("backend://status", () => {
      throw new Error("must not be called");
    });
    expect(() => unlisten()).not.toThrow();
    await expect(emit("backend://status", { connected: true })).resolves.toBeUndefined();
    await expect(currentWindow.isMaximized()).resolves.toBe(false);
    await expect(currentWindow.label()).resolves.toBe("main");
    await expect(webviews.labels()).resolves.toEqual([]);
    await expect(dialogs.open()).resolves.toBeNull();
    expect(fileUrl("/tmp/a.ttf")).toBe("file:///tmp/a.ttf");
  });
});
