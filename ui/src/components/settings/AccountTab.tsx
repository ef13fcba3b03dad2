import { ExternalLink } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../domains/auth/hooks";
import type { AuthUser } from "../../domains/auth/model";
import { SettingsRow, SettingsSection } from "./parts";
import { SignInPanel } from "./SignInPanel";

/** The image's stand-in: the first letter of the name, else of the e-mail, else "?". */
export function avatarLetter(user: Pick<AuthUser, "name" | "email"> | null): string {
  const source = user?.name?.trim() || user?.email?.trim() || "?";
  return source.charAt(0).toUpperCase();
}

function Avatar({ user }: { user: AuthUser }) {
  // An image the page may not load (offline, or a host the page's policy refuses) falls back to the letter.
  const [broken, setBroken] = useState(false);
  if (user.image && !broken) return <img className="account-avatar" src={user.image} alt="" onError={() => setBroken(true)} />;
  return (
    <span className="account-avatar account-avatar-letter" aria-hidden="true">
      {avatarLetter(user)}
    </span>
  );
}

export function AccountTab() {
  const { t } = useTranslation();
  const { snapshot, validated, logout, openAccount } = useAuth();
  const user = snapshot.user;

  if (!snapshot.signedIn || !user) {
    if (!validated) {
      return (
        <div className="account-tab" aria-busy="true">
          <div className="account-profile">
            <span className="account-avatar placeholder" />
            <span className="placeholder-line" />
          </div>
        </div>
      );
    }
    return (
      <div className="account-tab">
        <SignInPanel />
      </div>
    );
  }

  const name = user.name?.trim() || "—";
  const email = user.email?.trim() || "—";
  return (
    <div className="account-tab" data-testid="account-profile">
      <SettingsSection title={t("settings.account.profile")}>
        <div className="account-profile">
          <Avatar user={user} />
          <div>
            <strong data-testid="account-name">{name}</strong>
            <div className="muted">{email}</div>
          </div>
        </div>
      </SettingsSection>
      <SettingsSection
        title={t("settings.account.info")}
        footer={<p className="muted small">{t("settings.account.readOnlyNote")}</p>}
      >
        <SettingsRow label={t("settings.account.name")}>{name}</SettingsRow>
        <SettingsRow label={t("settings.account.email")}>{email}</SettingsRow>
      </SettingsSection>
      <SettingsSection title={t("settings.account.management")}>
        <button type="button" className="button button-wide settings-wide-button" onClick={() => void openAccount().catch(() => {})}>
          <ExternalLink size={16} aria-hidden="true" />
          <span>
            <strong>{t("settings.account.openAccount")}</strong>
            <span className="muted small"> {t("settings.account.openAccountHint")}</span>
          </span>
        </button>
      </SettingsSection>
      <SettingsSection title={t("settings.account.session")}>
        <SettingsRow label={t("settings.account.signOutLabel")}>
          <button type="button" className="button" onClick={() => void logout().catch(() => {})}>
            {t("settings.account.signOut")}
          </button>
        </SettingsRow>
      </SettingsSection>
    </div>
  );
}
