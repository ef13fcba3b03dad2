// The editor's and the cut screens' one-key shortcuts, each kept in the
// interface preferences. The same key may serve several actions.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { singleKeyStep } from "../../domains/shortcuts/capture";
import { saveUiPrefs, useUiPrefs } from "../../domains/uiPrefs/hooks";
import type { UiPrefs } from "../../domains/uiPrefs/model";
import { SettingsRow } from "./parts";

export type SingleKeyField =
  | "editorSplitKey"
  | "editorSegmentSplitKey"
  | "editorAddSceneKey"
  | "editorAddMediaKey"
  | "editorAddAudioKey"
  | "editorAddZoomKey"
  | "cutMarkStartKey"
  | "cutMarkEndKey"
  | "cutAddClipKey";

export const EDITOR_KEY_FIELDS: readonly SingleKeyField[] = [
  "editorSplitKey",
  "editorSegmentSplitKey",
  "editorAddSceneKey",
  "editorAddMediaKey",
  "editorAddAudioKey",
  "editorAddZoomKey",
];

export const CUT_KEY_FIELDS: readonly SingleKeyField[] = ["cutMarkStartKey", "cutMarkEndKey", "cutAddClipKey"];

/** One capture at a time in the whole tab; the owner passes who captures. */
export function SingleKeyRows({
  fields,
  capturing,
  onCapture,
}: {
  fields: readonly SingleKeyField[];
  capturing: SingleKeyField | null;
  onCapture(field: SingleKeyField | null): void;
}) {
  const { t } = useTranslation();
  const { prefs } = useUiPrefs();
  return (
    <>
      {fields.map((field) => (
        <SettingsRow key={field} label={t(`settings.system.keys.${field}`)} testId={`key-${field}`}>
          <button
            type="button"
            className={capturing === field ? "button key-button capturing" : "button key-button"}
            aria-pressed={capturing === field}
            onClick={() => onCapture(capturing === field ? null : field)}
          >
            {capturing === field ? t("settings.system.keyCapturing") : String(prefs[field] ?? "").toUpperCase()}
          </button>
        </SettingsRow>
      ))}
    </>
  );
}

/** Listens for the key of the field being captured, while one is. */
export function useSingleKeyCapture(): [SingleKeyField | null, (field: SingleKeyField | null) => void] {
  const [capturing, setCapturing] = useState<SingleKeyField | null>(null);
  const { prefs } = useUiPrefs();
  useEffect(() => {
    if (capturing === null) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const step = singleKeyStep(event);
      if (step.kind === "ignore") return;
      setCapturing(null);
      if (step.kind === "store") {
        const next: UiPrefs = { ...prefs, [capturing]: step.key };
        saveUiPrefs(next).catch((error: unknown) => toast.error(String(error)));
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, prefs]);
  return [capturing, setCapturing];
}
