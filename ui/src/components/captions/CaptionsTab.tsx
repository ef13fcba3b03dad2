// The editor's "Legenda" tab: the engine panel and the run, or the caption editor once there is a
// transcript (or the sample of the render mode).
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import type { EditorCaptions } from "../../domains/captions/useEditorCaptions";
import { useWhisper } from "../../domains/whisper/hooks";
import { ConfirmDialog } from "../ConfirmDialog";
import { CaptionLane } from "./CaptionLane";
import { CaptionSceneDialog, sceneClock } from "./CaptionSceneDialog";
import { CaptionTranscribePanel } from "./CaptionTranscribePanel";
import { CaptionTranscribeProgress } from "./CaptionTranscribeProgress";
import { CaptionDesignsDialog, CaptionSaveDesignDialog, CaptionStyleControls } from "./CaptionStyleControls";

function CaptionEditorPanel({ captions, duration, onSeek }: { captions: EditorCaptions; duration: number; onSeek: (t: number) => void }) {
  const { t } = useTranslation();
  const { editor } = captions;
  const [saving, setSaving] = useState(false);
  const [designs, setDesigns] = useState(false);
  const [settingsOf, setSettingsOf] = useState<string | null>(null);
  const closeSettings = useCallback(() => setSettingsOf(null), []);
  const cards = editor.keys.map((key, i) => ({ key, n: i + 1, until: editor.keys[i + 1]?.time ?? duration })).reverse();
  return (
    <div className="caption-editor" data-testid="caption-editor">
      <div className="caption-editor-actions">
        <button type="button" className="button" onClick={editor.undo} disabled={!editor.canUndo}>
          {t("caption.style.undo")}
        </button>
        <button type="button" className="button" onClick={editor.redo} disabled={!editor.canRedo}>
          {t("caption.style.redo")}
        </button>
        <button type="button" className="button" onClick={() => setSaving(true)}>
          {t("caption.style.saveDesign")}
        </button>
        <button type="button" className="button" onClick={() => setDesigns(true)}>
          {t("caption.style.designs")}
        </button>
      </div>
      <CaptionStyleControls style={editor.style} onChange={editor.setStyle} />
      <h4>{t("caption.scene.heading")}</h4>
      <CaptionLane editor={editor} duration={duration} onSeek={onSeek} />
      <button type="button" className="button" onClick={editor.addScene} data-testid="caption-scene-add">
        {t("caption.scene.add")}
      </button>
      {editor.keys.length > 1 && (
        <button type="button" className="button" onClick={editor.clearKeys}>
          {t("caption.scene.clear")}
        </button>
      )}
      <ul className="caption-scenes">
        {cards.map(({ key, n, until }) => (
          <li
            key={key.id}
            className={editor.keys[editor.activeKey]?.id === key.id ? "active" : undefined}
            style={{ borderColor: key.accentColor }}
            data-testid="caption-scene-card"
          >
            <button type="button" className="link-button" onClick={() => onSeek(key.time)}>
              {t("caption.scene.title", { n })} · {sceneClock(key.time)}–{sceneClock(until)}
            </button>
            <button type="button" className="button" onClick={() => editor.duplicateKey(key.id)}>
              {t("caption.scene.duplicate")}
            </button>
            <button type="button" className="button" onClick={() => setSettingsOf(key.id)} data-testid="caption-scene-settings">
              {t("caption.scene.settings")}
            </button>
            {n > 1 && (
              <button type="button" className="button danger" onClick={() => editor.removeKey(key.id)}>
                {t("caption.scene.remove")}
              </button>
            )}
          </li>
        ))}
      </ul>
      <CaptionSceneDialog editor={editor} keyId={settingsOf} duration={duration} onClose={closeSettings} />
      <CaptionSaveDesignDialog editor={editor} open={saving} onOpenChange={setSaving} />
      <CaptionDesignsDialog editor={editor} open={designs} onOpenChange={setDesigns} />
    </div>
  );
}

export function CaptionsTab({ captions, hasSource, duration, onSeek }: { captions: EditorCaptions; hasSource: boolean; duration: number; onSeek: (t: number) => void }) {
  const { t } = useTranslation();
  const { status } = useWhisper();
  const { transcription, transcript } = captions;
  const [confirmAgain, setConfirmAgain] = useState(false);
  const anyModel = status.models.some((m) => m.installed);

  if (transcript) {
    return (
      <div className="captions-tab" data-testid="captions-tab">
        <button type="button" className="button" onClick={() => setConfirmAgain(true)} data-testid="caption-again">
          {t("caption.run.again")}
        </button>
        <CaptionEditorPanel captions={captions} duration={duration} onSeek={onSeek} />
        <ConfirmDialog
          open={confirmAgain}
          onOpenChange={setConfirmAgain}
          title={t("caption.run.againTitle")}
          description={t("caption.run.againDescription")}
          confirmLabel={t("caption.run.againConfirm")}
          onConfirm={captions.forget}
          testId="caption-again-confirm"
        />
      </div>
    );
  }
  if (captions.editorOpen) {
    return (
      <div className="captions-tab" data-testid="captions-tab">
        <button type="button" className="button" onClick={() => captions.setEditingSample(false)}>
          {t("caption.render.back")}
        </button>
        <CaptionEditorPanel captions={captions} duration={duration} onSeek={onSeek} />
      </div>
    );
  }
  const hint = !anyModel ? t("caption.run.noModel") : transcription.language === null ? t("caption.run.noLanguage") : null;
  return (
    <div className="captions-tab" data-testid="captions-tab">
      <CaptionTranscribePanel transcription={transcription} />
      <label className="switch">
        <input
          type="checkbox"
          checked={captions.transcribeOnRender}
          disabled={transcription.running}
          onChange={(e) => captions.setTranscribeOnRender(e.target.checked)}
          data-testid="caption-render-switch"
        />{" "}
        {t("caption.render.switch")}
      </label>
      <p className="hint">{captions.transcribeOnRender ? t("caption.render.hintOn") : t("caption.render.hintOff")}</p>
      {captions.transcribeOnRender ? (
        transcription.language === null ? (
          <p className="hint">{t("caption.run.noLanguage")}</p>
        ) : captions.active ? (
          <>
            <p className="hint" data-testid="caption-active">
              {t("caption.render.active")}
            </p>
            <button type="button" className="button" onClick={() => captions.setEditingSample(true)} data-testid="caption-edit-sample">
              {t("caption.render.edit")}
            </button>
          </>
        ) : (
          <p className="hint">{t("caption.render.needsInstall")}</p>
        )
      ) : (
        <>
          <button
            type="button"
            className="button primary"
            disabled={!hasSource || !transcription.canRun}
            onClick={() => void transcription.run()}
            data-testid="caption-transcribe"
          >
            {t("caption.run.transcribe")}
          </button>
          {transcription.running && (
            <button type="button" className="button" onClick={transcription.cancel}>
              {t("caption.run.cancel")}
            </button>
          )}
          <CaptionTranscribeProgress running={transcription.running} />
          {transcription.error && (
            <p className="form-error" role="alert">
              {transcription.error}
            </p>
          )}
          {hint && (
            <p className="hint" data-testid="caption-hint">
              {hint}
            </p>
          )}
        </>
      )}
    </div>
  );
}
