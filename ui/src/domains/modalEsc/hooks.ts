import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { ModalEscConfig } from "./model";
import { localModalEsc, modalEscStore } from "./store";

/** Writes the whole record; inside the shell the change shows when the core announces it. */
export function setModalEsc(next: ModalEscConfig): Promise<void> {
  if (!insideShell()) {
    localModalEsc.set(next);
    return Promise.resolve();
  }
  return invoke<void>("set_modal_esc", { modalEsc: next });
}

export function useModalEsc(): { modalEsc: ModalEscConfig; setModalEsc: typeof setModalEsc } {
  const fromCore = useStore(modalEscStore);
  const local = useStore(localModalEsc);
  return { modalEsc: insideShell() ? fromCore : local, setModalEsc };
}
