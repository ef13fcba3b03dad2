import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { flush, installFakeCore, removeCore } from "../../test/fakeCore";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeEach(() => {
  // Stores are page-wide singletons: a fresh module graph per test is a fresh page.
  vi.resetModules();
  container = document.createElement("div");
  document.body.append(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  removeCore();
});

async function renderMainPage() {
  const { MainPage } = await import("./MainPage");
  root = createRoot(container);
  await act(async () => {
    root.render(<MainPage />);
    await flush();
  });
}

const byTestId = (id: string) => container.querySelector(`[data-testid="${id}"]`)!;

it("shows the core's version and follows the backend status", async () => {
  const fake = installFakeCore({
    get_app_version: () => "1.31.2",
    get_backend_status: () => ({ connected: false }),
  });
  await renderMainPage();

  expect(container.querySelector("h1")?.textContent).toBe("Quorvanto");
  expect(byTestId("app-version").textContent).toBe("1.31.2");
  expect(byTestId("backend-status").textContent).toBe("desconectado");
  expect(byTestId("backend-status").getAttribute("data-connected")).toBe("false");

  act(() => fake.fire("backend://status", { connected: true }));
  expect(byTestId("backend-status").textContent).toBe("conectado");
  expect(byTestId("backend-status").getAttribute("data-connected")).toBe("true");
});

it("renders outside the shell with placeholders and no errors", async () => {
  const error = vi.spyOn(console, "error");
  await renderMainPage();

  expect(byTestId("app-version").textContent).toBe("…");
  expect(byTestId("backend-status").getAttribute("data-connected")).toBe("false");
  expect(error).not.toHaveBeenCalled();
});
