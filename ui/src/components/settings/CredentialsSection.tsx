// "Autenticação": the cookies file and the Twitch token the downloads use.
// The core keeps both and only says whether each is set.
import { useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useDownloadAuth } from "../../domains/downloadAuth/hooks";
import { homeScreens } from "../../pages/main/home/screens";
import { Modal } from "../Modal";
import { SettingsRow, SettingsSection } from "./parts";

function TokenDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const { setTwitchToken } = useDownloadAuth();
  const [token, setToken] = useState("");
  const [saving, setSaving] = useState(false);
  const trimmed = token.trim();

  const save = async () => {
    if (trimmed === "" || saving) return;
    setSaving(true);
    try {
      await setTwitchToken(trimmed);
      setToken("");
      onOpenChange(false);
      toast.success(t("settings.system.tokenSaved"));
    } catch (error) {
      toast.error(String(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={t("settings.system.tokenDialog.title")}
      description={t("settings.system.tokenDialog.description")}
      className="modal-narrow"
      testId="token-dialog"
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <input
          className="input"
          type="password"
          autoFocus
          autoComplete="off"
          placeholder={t("settings.system.tokenDialog.placeholder")}
          value={token}
          onChange={(event) => setToken(event.target.value)}
        />
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => onOpenChange(false)}>
            {t("settings.system.tokenDialog.cancel")}
          </button>
          <button type="submit" className="button button-primary" disabled={trimmed === "" || saving}>
            {t("settings.system.tokenDialog.save")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function CredentialsSection() {
  const { t } = useTranslation();
  const { status, setCookies, clearCookies, clearTwitchToken } = useDownloadAuth();
  const [tokenOpen, setTokenOpen] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const ExtensionButton = homeScreens().ExtensionInstallButton;

  const remove = (call: () => Promise<void>) => call().catch((error: unknown) => toast.error(String(error)));

  const cookiesChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Reset, so choosing the same file again still fires.
    input.value = "";
    if (!file) return;
    try {
      await setCookies(await file.text());
      toast.success(t("settings.system.cookiesSaved"));
    } catch (error) {
      toast.error(t("settings.system.cookiesFailed"), { description: String(error) });
    }
  };

  const state = (set: boolean) => (
    <span className={set ? "credential-state set" : "credential-state"}>
      {set ? t("settings.system.configured") : t("settings.system.notConfigured")}
    </span>
  );

  return (
    <SettingsSection title={t("settings.system.auth")} description={t("settings.system.authDesc")} testId="credentials-section">
      {ExtensionButton && (
        <div className="settings-row">
          <ExtensionButton />
        </div>
      )}
      <SettingsRow label={t("settings.system.cookies")} testId="cookies-row">
        {state(status.cookiesSet)}
        {status.cookiesSet && (
          <button type="button" className="button" onClick={() => void remove(clearCookies)}>
            {t("settings.system.remove")}
          </button>
        )}
        <button type="button" className="button" onClick={() => picker.current?.click()}>
          {status.cookiesSet ? t("settings.system.change") : t("settings.system.configure")}
        </button>
        <input
          ref={picker}
          type="file"
          accept=".txt,text/plain"
          hidden
          data-testid="cookies-input"
          onChange={(event) => void cookiesChosen(event)}
        />
      </SettingsRow>
      <SettingsRow label={t("settings.system.twitchToken")} testId="token-row">
        {state(status.twitchTokenSet)}
        {status.twitchTokenSet && (
          <button type="button" className="button" onClick={() => void remove(clearTwitchToken)}>
            {t("settings.system.remove")}
          </button>
        )}
        <button type="button" className="button" onClick={() => setTokenOpen(true)}>
          {status.twitchTokenSet ? t("settings.system.change") : t("settings.system.configure")}
        </button>
      </SettingsRow>
      <TokenDialog open={tokenOpen} onOpenChange={setTokenOpen} />
    </SettingsSection>
  );
}
