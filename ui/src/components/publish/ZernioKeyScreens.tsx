// The Zernio key screens: first use, the key dialog and the footer's status
// button. A typed key is saved only when the user confirms it (Enter or
// leaving the field), so a half-typed key never replaces a good one. The saved
// key is never shown back: the core only says whether one is set.
import { AlertCircle, Check, ExternalLink, Eye, EyeOff, KeyRound, Loader2, RefreshCw, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { openUrl } from "../../core/shell";
import { ZERNIO_SITE_URL, ZERNIO_TUTORIAL_VIDEO } from "../../domains/publish/settings";
import { useZernioStatus, type KeyCheckStatus } from "../../domains/publish/status";
import { resolveZernioChannels, ZernioResolveError } from "../../domains/publish/zernio";
import { Modal } from "../Modal";

export const KEY_MASK = "•".repeat(24);

/**
 * A masked key field that hands its text over when the user confirms it:
 * Enter, or leaving the field with something typed.
 */
function KeyField({ value, onChange, onConfirm, placeholder, masked, testId }: {
  value: string;
  onChange(value: string): void;
  onConfirm(value: string): void;
  placeholder: string;
  /** Show the saved-key mask until the field gets focus. */
  masked?: boolean;
  testId: string;
}) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const [focused, setFocused] = useState(false);
  const showMask = masked === true && value === "" && !focused;
  const confirm = () => {
    if (value.trim() !== "") onConfirm(value);
  };
  return (
    <div className="publish-key-field">
      <input
        data-testid={testId}
        type={showMask || shown ? "text" : "password"}
        value={showMask ? KEY_MASK : value}
        readOnly={showMask}
        placeholder={placeholder}
        aria-label={t("publish.key.title")}
        autoComplete="off"
        spellCheck={false}
        onFocus={() => setFocused(true)}
        onBlur={() => {
          setFocused(false);
          confirm();
        }}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          if (event.key === "Enter") {
            event.preventDefault();
            confirm();
          }
        }}
      />
      <button type="button" className="button" onClick={() => setShown((value) => !value)} aria-pressed={shown}>
        {shown ? <EyeOff size={14} /> : <Eye size={14} />}
        {t(shown ? "publish.key.hide" : "publish.key.show")}
      </button>
    </div>
  );
}

/** Hands each confirmed key over once: Enter followed by leaving the field saves one time. */
function useConfirmOnce(save: (key: string) => void) {
  const last = useRef<string | null>(null);
  const latest = useRef(save);
  latest.current = save;
  return useMemo(() => ({
    confirm(key: string) {
      if (last.current === key) return;
      last.current = key;
      latest.current(key);
    },
    reset() {
      last.current = null;
    },
  }), []);
}

export interface ZernioSetupDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onDone(): void;
}

/** First use: the user pastes the workspace key, which is saved and checked against the service. */
export function ZernioSetupDialog({ open, onOpenChange, onDone }: ZernioSetupDialogProps) {
  const { t } = useTranslation();
  const { setKey } = useZernioStatus();
  const [typed, setTyped] = useState("");
  const [status, setStatus] = useState<KeyCheckStatus>("idle");
  const [channels, setChannels] = useState(0);
  const check = useRef(0);
  const saved = useConfirmOnce((key) => void saveAndCheck(key));

  useEffect(() => {
    // Each showing starts empty; leaving invalidates a running check.
    setTyped("");
    setStatus("idle");
    setChannels(0);
    saved.reset();
    check.current += 1;
  }, [open]);

  async function saveAndCheck(key: string) {
    const mine = ++check.current;
    try {
      await setKey(key.trim());
    } catch (reason) {
      console.error("set_zernio_key failed", reason);
      saved.reset();
      if (mine === check.current) setStatus("error");
      return;
    }
    if (mine !== check.current) return;
    setStatus("loading");
    try {
      const { profiles } = await resolveZernioChannels();
      if (mine !== check.current) return;
      setChannels(profiles.length);
      setStatus("ok");
    } catch (reason) {
      if (mine !== check.current) return;
      // The key stays saved: the user corrects it by pasting again.
      saved.reset();
      setStatus(reason instanceof ZernioResolveError && reason.reason === "unauthorized" ? "unauthorized" : "error");
    }
  }

  const change = (value: string) => {
    setTyped(value);
    if (value.trim() === "") {
      check.current += 1;
      saved.reset();
      setStatus("idle");
      setChannels(0);
    }
  };

  const line = {
    idle: t("publish.setup.idle"),
    loading: t("publish.setup.checking"),
    ok: channels > 0 ? t("publish.setup.okCount", { count: channels }) : t("publish.setup.okNone"),
    unauthorized: t("publish.setup.unauthorized"),
    error: t("publish.setup.error"),
  }[status];
  const steps = [
    { text: t("publish.setup.step1"), done: false },
    { text: t("publish.setup.step2"), done: false },
    { text: t("publish.setup.step3"), done: status === "ok" },
  ];
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("publish.setup.title")} description={t("publish.setup.intro")} className="zernio-setup" testId="zernio-setup">
      <div className="zernio-setup-body">
        {ZERNIO_TUTORIAL_VIDEO && <video className="zernio-tutorial" src={ZERNIO_TUTORIAL_VIDEO} controls preload="metadata" aria-label={t("publish.setup.tutorial")} />}
        <ol className="zernio-steps">
          {steps.map((step, index) => (
            <li key={index} className={step.done ? "zernio-step-done" : undefined}>
              <span className="zernio-step-number">{step.done ? <Check size={14} /> : index + 1}</span>
              <span>{step.text}</span>
              {index === 0 && (
                <button type="button" className="button" onClick={() => void openUrl(ZERNIO_SITE_URL).catch(() => {})}>
                  <ExternalLink size={14} />
                  {t("publish.setup.openSite")}
                </button>
              )}
            </li>
          ))}
        </ol>
      </div>
      <div className={`publish-panel zernio-key-box${status === "ok" ? " zernio-key-ok" : ""}${status === "unauthorized" || status === "error" ? " zernio-key-failed" : ""}`}>
        <h3 className="section-heading">{t("publish.key.title")}</h3>
        <KeyField value={typed} onChange={change} onConfirm={saved.confirm} placeholder={t("publish.key.placeholder")} testId="zernio-setup-key" />
        <p className={`zernio-status-line${status === "unauthorized" || status === "error" ? " publish-danger" : ""}`} data-testid="zernio-setup-status" data-status={status} role="status">
          {status === "loading" && <Loader2 size={14} className="spin" />}
          {line}
        </p>
        <p className="form-hint">{t("publish.key.confirmHint")}</p>
      </div>
      <div className="modal-actions">
        <span className="form-hint">{t("publish.setup.localOnly")}</span>
        <span className="clip-list-space" />
        <button type="button" className="button button-primary" disabled={status !== "ok"} onClick={onDone}>
          {t("publish.setup.finish")}
        </button>
      </div>
    </Modal>
  );
}

export interface ZernioKeyDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  typedKey: string;
  onTypedKeyChange(key: string): void;
  /** The user confirmed the typed key (Enter or leaving the field). */
  onConfirmKey(key: string): void;
  keySet: boolean;
  status: KeyCheckStatus;
  channelCount: number;
  onRefresh(): void;
  onRemove(): void;
}

/** Replaces, rechecks or removes the saved key. */
export function ZernioKeyDialog(props: ZernioKeyDialogProps) {
  const { open, onOpenChange, typedKey, onTypedKeyChange, onConfirmKey, keySet, status, channelCount, onRefresh, onRemove } = props;
  const { t } = useTranslation();
  const saved = useConfirmOnce(onConfirmKey);
  // After a failed check the same key may be confirmed again.
  useEffect(() => {
    if (status === "unauthorized" || status === "error") saved.reset();
  }, [status, saved]);
  const danger = status === "unauthorized" || status === "error";
  const line =
    status === "ok" ? (
      <>
        <Check size={14} />
        {t("publish.keyDialog.loaded", { count: channelCount })}
      </>
    ) : status === "loading" ? (
      <>
        <Loader2 size={14} className="spin" />
        {t("publish.keyDialog.checking")}
      </>
    ) : status === "unauthorized" ? (
      t("publish.keyDialog.invalid")
    ) : status === "error" ? (
      t("publish.keyDialog.error")
    ) : keySet ? (
      <>
        <Check size={14} />
        {t("publish.keyDialog.saved")}
      </>
    ) : (
      t("publish.keyDialog.none")
    );
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={
        <span className="zernio-key-title">
          <KeyRound size={16} />
          {t("publish.key.title")}
        </span>
      }
      className="zernio-key-dialog"
      testId="zernio-key-dialog"
      // The saved-key mask stays until the user puts the focus in the field.
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        (event.currentTarget as HTMLElement | null)?.focus();
      }}
    >
      <p className={`zernio-status-line${danger ? " publish-danger" : ""}`} data-testid="zernio-key-status" data-status={status} role="status">
        {line}
      </p>
      <KeyField
        value={typedKey}
        onChange={(value) => {
          if (value.trim() === "") saved.reset();
          onTypedKeyChange(value);
        }}
        onConfirm={saved.confirm}
        masked={keySet}
        placeholder={keySet ? t("publish.keyDialog.replacePlaceholder") : t("publish.key.placeholder")}
        testId="zernio-key-field"
      />
      <div className="zernio-key-actions">
        <button type="button" className="button" disabled={!keySet || status === "loading"} onClick={onRefresh}>
          <RefreshCw size={14} className={status === "loading" ? "spin" : undefined} />
          {t("publish.keyDialog.reload")}
        </button>
        {keySet && (
          <button
            type="button"
            className="button button-danger"
            onClick={() => {
              saved.reset();
              onRemove();
            }}
          >
            <Trash2 size={14} />
            {t("publish.keyDialog.remove")}
          </button>
        )}
      </div>
      <p className="form-hint">{t("publish.keyDialog.hint")}</p>
      <p className="form-hint">{t("publish.key.confirmHint")}</p>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("publish.keyDialog.close")}
        </button>
      </div>
    </Modal>
  );
}

export interface ZernioStatusLabelProps {
  status: KeyCheckStatus;
  keySet: boolean;
  onOpen(): void;
}

/** The footer's key button: the key's state at a glance; opens the key dialog. */
export function ZernioStatusLabel({ status, keySet, onOpen }: ZernioStatusLabelProps) {
  const { t } = useTranslation();
  const danger = status === "unauthorized" || status === "error";
  let content;
  if (status === "loading") {
    content = (
      <>
        <Loader2 size={14} className="spin" />
        {t("publish.statusLabel.checking")}
      </>
    );
  } else if (danger) {
    content = (
      <>
        <AlertCircle size={14} />
        {t(status === "unauthorized" ? "publish.statusLabel.invalid" : "publish.statusLabel.error")}
      </>
    );
  } else {
    content = (
      <>
        <KeyRound size={14} />
        {status === "ok" || keySet ? t("publish.statusLabel.key") : t("publish.statusLabel.none")}
      </>
    );
  }
  return (
    <button
      type="button"
      className={`link-button zernio-status-label${danger ? " publish-danger" : ""}`}
      title={t("publish.statusLabel.hint")}
      data-testid="zernio-status-label"
      onClick={onOpen}
    >
      {content}
    </button>
  );
}
