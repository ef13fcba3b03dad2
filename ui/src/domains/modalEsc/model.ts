/** Which edit-flow dialogs Escape and a click outside may close (`get_modal_esc`, "modal-esc://changed"). */
export interface ModalEscConfig {
  segment: boolean;
  merge: boolean;
  trim: boolean;
  editor: boolean;
}

export const MODAL_ESC_KEYS = ["segment", "merge", "trim", "editor"] as const;

export const DEFAULT_MODAL_ESC: Readonly<ModalEscConfig> = Object.freeze({ segment: false, merge: false, trim: false, editor: false });
