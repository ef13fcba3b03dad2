// Files dropped anywhere on the window. The desktop shell announces the
// paths of a drop ("window://file-drop" {paths}); a drop whose data carries
// a file URI list is taken too. While a file is dragged over the window the
// screens highlight their drop area.
import { useEffect, useRef, useState } from "react";
import { listen } from "../../core/bridge";

/** Local paths of a "text/uri-list" (comments and non-file addresses left out). */
export function pathsOfUriList(text: string): string[] {
  const paths: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const entry = line.trim();
    if (entry === "" || entry.startsWith("#") || !entry.toLowerCase().startsWith("file://")) continue;
    try {
      const url = new URL(entry);
      paths.push(decodeURIComponent(url.pathname));
    } catch {
      // not an address
    }
  }
  return paths;
}

/** Two announcements of the same paths this close together are one drop. */
export const SAME_DROP_MS = 1000;

const hasFiles = (event: DragEvent) => {
  const types = event.dataTransfer?.types;
  return !!types && (Array.from(types).includes("Files") || Array.from(types).includes("text/uri-list"));
};

/** While `active`, hands every dropped set of paths to `onPaths`; `dragging` is true while files hover the window. */
export function useFileDrop(active: boolean, onPaths: (paths: string[]) => void): { dragging: boolean } {
  const [dragging, setDragging] = useState(false);
  const handler = useRef(onPaths);
  handler.current = onPaths;
  useEffect(() => {
    if (!active) {
      setDragging(false);
      return;
    }
    let depth = 0;
    // The shell's announcement and the page's own drop event may both carry one drop.
    let last = { key: "", at: -Infinity };
    const take = (paths: unknown) => {
      const list = Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string" && path !== "") : [];
      if (list.length === 0) return;
      const key = list.join("\n");
      const now = performance.now();
      if (key === last.key && now - last.at < SAME_DROP_MS) return;
      last = { key, at: now };
      handler.current(list);
    };
    const onEnter = (event: DragEvent) => {
      if (!hasFiles(event)) return;
      depth += 1;
      setDragging(true);
    };
    const onOver = (event: DragEvent) => {
      if (hasFiles(event)) event.preventDefault();
    };
    const onLeave = () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) setDragging(false);
    };
    const onDrop = (event: DragEvent) => {
      if (!hasFiles(event)) return;
      // The page must not navigate to the file.
      event.preventDefault();
      depth = 0;
      setDragging(false);
      take(pathsOfUriList(event.dataTransfer?.getData("text/uri-list") ?? ""));
    };
    window.addEventListener("dragenter", onEnter);
    window.addEventListener("dragover", onOver);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("drop", onDrop);
    const stopDrop = listen<{ paths?: unknown }>("window://file-drop", (payload) => {
      setDragging(false);
      take(payload?.paths);
    });
    const stopDrag = listen<{ over?: unknown }>("window://file-drag", (payload) => setDragging(payload?.over === true));
    return () => {
      window.removeEventListener("dragenter", onEnter);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("drop", onDrop);
      stopDrop();
      stopDrag();
    };
  }, [active]);
  return { dragging };
}
