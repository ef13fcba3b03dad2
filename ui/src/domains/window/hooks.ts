import { useEffect, useState, type MouseEvent } from "react";
import { currentWindow, hasWindowHandle } from "../../core/shell";

export interface WindowState {
  /** The handle answered: the buttons may act. */
  ready: boolean;
  label: string | null;
  maximized: boolean;
}

/**
 * The window that shows the page. The maximised state is read at start and
 * again after every resize of the page, since the shell sends no notice of it.
 */
export function useCurrentWindow(): WindowState {
  const [state, setState] = useState<WindowState>({ ready: false, label: null, maximized: false });

  useEffect(() => {
    if (!hasWindowHandle()) return;
    let alive = true;
    let frame = 0;
    const readMaximized = () => {
      currentWindow.isMaximized().then(
        (maximized) => {
          if (alive) setState((current) => (current.maximized === maximized ? current : { ...current, maximized }));
        },
        (error: unknown) => console.error("window|is_maximized failed", error),
      );
    };
    currentWindow.label().then(
      (label) => {
        if (alive) setState((current) => ({ ...current, ready: true, label }));
      },
      (error: unknown) => console.error("window|label failed", error),
    );
    readMaximized();
    // One read per frame however many resize events a drag produces.
    const onResize = () => {
      if (frame) return;
      frame = window.requestAnimationFrame(() => {
        frame = 0;
        readMaximized();
      });
    };
    window.addEventListener("resize", onResize);
    return () => {
      alive = false;
      if (frame) window.cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, []);

  return state;
}

/** Starts moving the window when the primary button goes down on a drag area (not on its controls). */
export function startDragOnPress(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0 || !hasWindowHandle()) return;
  const target = event.target as HTMLElement;
  if (target.closest("button, a, input, textarea, select, [data-no-drag]")) return;
  currentWindow.startDragging().catch((error: unknown) => console.error("window|start_dragging failed", error));
}
