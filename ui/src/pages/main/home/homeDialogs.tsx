import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

/** The dialogs the toolbar opens; search and moments are drawn by the grid, the rest by the page. */
export type HomeDialog = "search" | "moments" | "newContent" | "newFolder" | "monitoring" | "filters" | "settings";

interface HomeDialogs {
  isOpen(name: HomeDialog): boolean;
  setOpen(name: HomeDialog, open: boolean): void;
}

const Context = createContext<HomeDialogs | null>(null);

/** Shared open flags, so the toolbar can open what the grid or the page draws. */
export function HomeDialogsProvider({ children }: { children: ReactNode }) {
  const [open, setOpenState] = useState<ReadonlySet<HomeDialog>>(new Set());
  const setOpen = useCallback((name: HomeDialog, value: boolean) => {
    setOpenState((current) => {
      if (current.has(name) === value) return current;
      const next = new Set(current);
      if (value) next.add(name);
      else next.delete(name);
      return next;
    });
  }, []);
  const value = useMemo<HomeDialogs>(() => ({ isOpen: (name) => open.has(name), setOpen }), [open, setOpen]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useHomeDialog(name: HomeDialog): [boolean, (open: boolean) => void] {
  const dialogs = useContext(Context);
  if (!dialogs) throw new Error("useHomeDialog outside HomeDialogsProvider");
  const setOpen = useCallback((value: boolean) => dialogs.setOpen(name, value), [dialogs, name]);
  return [dialogs.isOpen(name), setOpen];
}
