// Chat boxes of an edit: whether the job waits for them, their saved designs,
// and the hand-over of their frames once the edit is queued.
import { invoke } from "../../core/bridge";
import type { ChatBoxDraft, ChatBoxInput, ChatBoxPreset, ChatBoxRecord } from "../chatBoxes/model";
import { rasterizeChatBoxes } from "../chatBoxes/rasterize";

export const DESIGN_NAME_TAKEN = "Já existe um design com esse nome, salvar vai sobrescrevê-lo.";

/** The render waits for chat frames only when the source has chat and a box was placed. */
export const chatPendingOf = (hasChat: boolean, boxes: readonly unknown[]): boolean => hasChat && boxes.length > 0;

/** The warning shown while naming a design like an existing one (saving then replaces it). */
export const designNameWarning = (designs: Readonly<Record<string, unknown>>, name: string): string | null =>
  name.trim() !== "" && Object.prototype.hasOwnProperty.call(designs, name.trim()) ? DESIGN_NAME_TAKEN : null;

export const chatDesignCommands = {
  list: () => invoke<Record<string, ChatBoxPreset>>("get_chat_box_presets"),
  save: (name: string, style: ChatBoxPreset) => invoke<void>("save_chat_box_preset", { name: name.trim(), style }),
  remove: (name: string) => invoke<void>("delete_chat_box_preset", { name }),
};

export interface HandOverDeps {
  rasterize(boxes: readonly ChatBoxDraft[], records: readonly ChatBoxRecord[], outW: number, outH: number): Promise<ChatBoxInput[]>;
  attach(id: string, boxes: ChatBoxInput[]): Promise<unknown>;
}

const defaultDeps: HandOverDeps = {
  rasterize: (boxes, records, outW, outH) => rasterizeChatBoxes(boxes, records, outW, outH),
  attach: (id, boxes) => invoke("attach_editor_chat", { id, boxes }),
};

/**
 * Rasterises the boxes and attaches them to the queued edit. A failed raster or attach
 * still attaches an empty list at once, so the render never sits out its wait for chat.
 */
export async function handOverChat(
  id: string,
  boxes: readonly ChatBoxDraft[],
  records: readonly ChatBoxRecord[],
  outW: number,
  outH: number,
  deps: HandOverDeps = defaultDeps,
): Promise<ChatBoxInput[]> {
  let inputs: ChatBoxInput[] = [];
  try {
    inputs = await deps.rasterize(boxes, records, outW, outH);
  } catch (error) {
    console.error("[editor] chat raster failed:", error);
  }
  try {
    await deps.attach(id, inputs);
    return inputs;
  } catch (error) {
    console.error("[editor] chat attach failed:", error);
  }
  if (inputs.length > 0) {
    try {
      await deps.attach(id, []);
    } catch (error) {
      console.error("[editor] empty chat attach failed:", error);
    }
  }
  return [];
}
