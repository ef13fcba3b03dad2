import { useEffect } from "react";

// Keys that open the web view's own tools or page source.
const SWALLOWED = [
  (e: KeyboardEvent) => e.code === "F12",
  (e: KeyboardEvent) => e.ctrlKey && e.shiftKey && ["KeyI", "KeyJ", "KeyC"].includes(e.code),
  (e: KeyboardEvent) => e.ctrlKey && !e.shiftKey && !e.altKey && e.code === "KeyU",
];

/** Screens draw their own menus: the web view's context menu and developer keys stay off. */
export function SuppressBrowserChrome() {
  useEffect(() => {
    const onContextMenu = (event: MouseEvent) => event.preventDefault();
    const onKeyDown = (event: KeyboardEvent) => {
      if (SWALLOWED.some((test) => test(event))) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    // A file dropped where no screen takes it must not replace the page with the file.
    const onFileDrag = (event: DragEvent) => {
      const types = Array.from(event.dataTransfer?.types ?? []);
      if (types.includes("Files") || types.includes("text/uri-list")) event.preventDefault();
    };
    window.addEventListener("contextmenu", onContextMenu);
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("dragover", onFileDrag);
    window.addEventListener("drop", onFileDrag);
    return () => {
      window.removeEventListener("contextmenu", onContextMenu);
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("dragover", onFileDrag);
      window.removeEventListener("drop", onFileDrag);
    };
  }, []);
  return null;
}
