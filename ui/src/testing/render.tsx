import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { flush } from "./async";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  byTestId(id: string): HTMLElement | null;
  unmount(): void;
}

/** Renders into a fresh element of the document and lets the first answers arrive. */
export async function render(element: ReactElement): Promise<Rendered> {
  const container = document.createElement("div");
  document.body.append(container);
  let root!: Root;
  await act(async () => {
    root = createRoot(container);
    root.render(element);
    await flush();
  });
  return {
    container,
    byTestId: (id) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`),
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Runs a change that updates components, then lets its answers arrive. */
export async function settle(change: () => unknown = () => {}): Promise<void> {
  await act(async () => {
    await change();
    await flush();
  });
}
