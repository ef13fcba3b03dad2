// Captures the two global shortcuts. While a row captures, the page's
// shortcut listener stays quiet and every key goes to the capture.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useOS } from "../../core/platform";
import { captureStep } from "../../domains/shortcuts/capture";
import { formatCombo, setShortcutCapture, useShortcuts } from "../../domains/shortcuts/hooks";
import { SHORTCUT_ACTIONS, type ShortcutAction } from "../../domains/shortcuts/model";

export function ShortcutEditor() {
  const { t } = useTranslation();
  const os = useOS();
  const { shortcuts, setShortcut, resetShortcuts } = useShortcuts();
  const [capturing, setCapturing] = useState<ShortcutAction | null>(null);
  const [hint, setHint] = useState<"needModifier" | "conflict" | null>(null);

  useEffect(() => {
    if (capturing === null) return;
    setShortcutCapture(true);
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const step = captureStep(event, capturing, shortcuts);
      if (step.kind === "ignore") return;
      if (step.kind === "hint") {
        setHint(step.hint);
        return;
      }
      if (step.kind === "store") setShortcut(capturing, step.combo);
      setHint(null);
      setCapturing(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      setShortcutCapture(false);
    };
  }, [capturing, shortcuts, setShortcut]);

  const hintText =
    hint === "needModifier"
      ? t("shortcuts.needModifier", { context: os })
      : hint === "conflict"
        ? t("shortcuts.conflict")
        : t("shortcuts.help");

  return (
    <>
      <div className="form-box settings-box">
        {SHORTCUT_ACTIONS.map((action) => {
          const combo = shortcuts[action];
          const label = capturing === action ? t("shortcuts.capturing") : combo ? formatCombo(combo, os) : t("shortcuts.off");
          return (
            <div className="settings-row" key={action} data-testid={`shortcut-${action}`}>
              <div className="settings-row-label">{t(`shortcuts.actions.${action}`)}</div>
              <div className="settings-row-control">
                <button
                  type="button"
                  className={capturing === action ? "button key-button capturing" : "button key-button"}
                  aria-pressed={capturing === action}
                  data-testid={`shortcut-key-${action}`}
                  onClick={() => {
                    setHint(null);
                    setCapturing((current) => (current === action ? null : action));
                  }}
                >
                  {label}
                </button>
                <button type="button" className="button" disabled={combo === null} onClick={() => setShortcut(action, null)}>
                  {t("shortcuts.disable")}
                </button>
              </div>
            </div>
          );
        })}
      </div>
      <div className="settings-under">
        <p className={hint ? "muted small shortcut-hint warn" : "muted small shortcut-hint"} data-testid="shortcut-hint">
          {hintText}
        </p>
        <button
          type="button"
          className="button"
          onClick={() => {
            setCapturing(null);
            setHint(null);
            resetShortcuts();
          }}
        >
          {t("shortcuts.reset")}
        </button>
      </div>
    </>
  );
}
