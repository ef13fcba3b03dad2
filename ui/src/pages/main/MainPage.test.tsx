import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";

let page: Rendered | undefined;

beforeEach(() => {
  // Stores are page-wide singletons: a fresh module graph per test is a fresh page.
  vi.resetModules();
  window.localStorage.clear();
  window.localStorage.setItem("quorvanto.lng", "pt");
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
});

async function renderMainPage() {
  const { render } = await import("../../testing/render");
  const { Providers } = await import("../../components/shell/Providers");
  const { MainPage } = await import("./MainPage");
  page = await render(
    <Providers>
      <MainPage />
    </Providers>,
  );
  return page;
}

it("shows the core's version and follows the backend status", async () => {
  const standIn = installStandInCore({ state: { backend: { connected: false } } });
  const { byTestId, container } = await renderMainPage();
  const { settle } = await import("../../testing/render");

  expect(container.querySelector("h1")?.textContent).toBe("Quorvanto");
  expect(byTestId("app-version")?.textContent).toBe("1.31.2");
  expect(byTestId("backend-status")?.textContent).toBe("desconectado");
  expect(byTestId("backend-status")?.getAttribute("data-connected")).toBe("false");

  await settle(() => standIn.fire("backend://status", { connected: true }));
  expect(byTestId("backend-status")?.textContent).toBe("conectado");
  expect(byTestId("backend-status")?.getAttribute("data-connected")).toBe("true");
});

it("renders outside the shell with placeholders, no dialog and no errors", async () => {
  const error = vi.spyOn(console, "error");
  const { byTestId } = await renderMainPage();

  expect(byTestId("app-version")?.textContent).toBe("…");
  expect(byTestId("backend-status")?.getAttribute("data-connected")).toBe("false");
  expect(document.querySelector("[role=dialog]")).toBeNull();
  expect(byTestId("splash")).toBeNull();
  expect(error).not.toHaveBeenCalled();
});
