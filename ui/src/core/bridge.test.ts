import { afterEach, describe, expect, it } from "vitest";
import { installFakeCore, removeCore } from "../test/fakeCore";
import { emit, insideShell, invoke, listen } from "./bridge";

afterEach(removeCore);

describe("inside the shell", () => {
  it("passes commands through and gives a command without arguments none", async () => {
    const fake = installFakeCore({
      get_app_version: () => "1.31.2",
      get_backend_status: (args) => ({ connected: true, echoed: args }),
    });

    expect(insideShell()).toBe(true);
    await expect(invoke<string>("get_app_version")).resolves.toBe("1.31.2");
    await expect(invoke("get_backend_status", { someKey: 1 })).resolves.toEqual({
      connected: true,
      echoed: { someKey: 1 },
    });
    expect(fake.invokeArgs).toEqual([
      { name: "get_app_version", argCount: 0, args: undefined },
      { name: "get_backend_status", argCount: 1, args: { someKey: 1 } },
    ]);
  });

  it("rejects with the core's error text, whatever shape the refusal had", async () => {
    installFakeCore({
      get_app_version: () => Promise.reject("Pasta de conteúdo indisponível"),
      get_backend_status: () => Promise.reject(new Error("bridge closed")),
    });
    await expect(invoke("get_app_version")).rejects.toBe("Pasta de conteúdo indisponível");
    await expect(invoke("get_backend_status")).rejects.toBe("bridge closed");

    window.core!.invoke = () => {
      throw new Error("not ready");
    };
    // A throwing bridge must still give a promise, never an exception at the call site.
    const pending = invoke("get_app_version");
    await expect(pending).rejects.toBe("not ready");
  });

  it("delivers event payloads and unlistens exactly once", () => {
    const fake = installFakeCore();
    const seen: unknown[] = [];
    const unlisten = listen<{ connected: boolean }>("backend://status", (payload) => seen.push(payload));

    fake.fire("backend://status", { connected: true });
    unlisten();
    unlisten();
    fake.fire("backend://status", { connected: false });

    expect(seen).toEqual([{ connected: true }]);
    expect(fake.calls.filter((call) => call.startsWith("unlisten"))).toEqual(["unlisten backend://status"]);
  });
});

describe("outside the shell", () => {
  it("calls nothing, follows nothing and explains the refusal", async () => {
    expect(insideShell()).toBe(false);
    await expect(invoke("get_app_version")).rejects.toMatch(/^get_app_version: /);

    const unlisten = listen("backend://status", () => {
      throw new Error("must not be called");
    });
    expect(() => unlisten()).not.toThrow();
    expect(() => emit("backend://status", { connected: true })).not.toThrow();
  });
});
