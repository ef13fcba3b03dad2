// The settings of one caption scene (a position key): where it puts the caption, recentre and
// remove, and the style controls, which act on the whole caption. Undo works here as beside it.
import { useEffect, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { historyKey, typingTarget } from "../../domains/editor/history";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";
import { isMacOS } from "../../core/platform";
import { Modal } from "../Modal";
import { CaptionStyleControls } from "./CaptionStyleControls";

export const sceneClock = (s: number) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;

export interface CaptionSceneDialogProps {
  editor: CaptionEditor;
  /** The key shown; null keeps the dialog closed. */
  keyId: string | null;
  duration: number;
  onClose: () => void;
}

export function CaptionSceneDialog({ editor, keyId, duration, onClose }: CaptionSceneDialogProps) {
  const { t } = useTranslation();
  const index = editor.keys.findIndex((key) => key.id === keyId);
  const key = index >= 0 ? editor.keys[index]! : null;
  // An undo can take the key away: the dialog then closes for good.
  const gone = keyId !== null && key === null;
  useEffect(() => {
    if (gone) onClose();
  }, [gone, onClose]);
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (typingTarget(event.target)) return;
    const action = historyKey(event.nativeEvent, isMacOS());
    if (!action) return;
    event.preventDefault();
    if (action === "undo") editor.undo();
    else editor.redo();
  };
  return (
    <Modal
      open={key !== null}
      onOpenChange={(open) => !open && onClose()}
      title={t("caption.scene.title", { n: index + 1 })}
      className="modal-wide caption-scene-dialog"
      testId="caption-scene-dialog"
    >
      {key && (
        <div className="caption-scene-settings" onKeyDown={onKeyDown}>
          <p className="caption-scene-summary">
            <span className="caption-scene-swatch" style={{ background: key.accentColor }} />
            <span data-testid="caption-scene-span">
              {sceneClock(key.time)}–{sceneClock(editor.keys[index + 1]?.time ?? duration)}
            </span>
            <span data-testid="caption-scene-position">{t("caption.scene.position", { x: Math.round(key.x * 100), y: Math.round(key.y * 100) })}</span>
          </p>
          <div className="caption-editor-actions">
            <button type="button" className="button" onClick={() => editor.recentreKey(key.id)} data-testid="caption-scene-recentre">
              {t("caption.scene.recentre")}
            </button>
            {index > 0 && (
              <button
                type="button"
                className="button danger"
                onClick={() => {
                  editor.removeKey(key.id);
                  onClose();
                }}
                data-testid="caption-scene-remove"
              >
                {t("caption.scene.remove")}
              </button>
            )}
            <button type="button" className="button" onClick={editor.undo} disabled={!editor.canUndo} data-testid="caption-scene-undo">
              {t("caption.style.undo")}
            </button>
            <button type="button" className="button" onClick={editor.redo} disabled={!editor.canRedo}>
              {t("caption.style.redo")}
            </button>
          </div>
          <CaptionStyleControls style={editor.style} onChange={editor.setStyle} />
        </div>
      )}
    </Modal>
  );
}
