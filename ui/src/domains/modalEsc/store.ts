import { invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { DEFAULT_MODAL_ESC, type ModalEscConfig } from "./model";

export const modalEscStore = coreStore<ModalEscConfig, Partial<ModalEscConfig>>({
  read: () => invoke<Partial<ModalEscConfig>>("get_modal_esc").then((config) => ({ ...DEFAULT_MODAL_ESC, ...config })),
  event: "modal-esc://changed",
  fromEvent: (config) => ({ ...DEFAULT_MODAL_ESC, ...config }),
  initial: { ...DEFAULT_MODAL_ESC },
  failure: "get_modal_esc failed",
});

// Outside the shell the flags live in the page only.
export const localModalEsc = valueStore<ModalEscConfig>({ ...DEFAULT_MODAL_ESC });
