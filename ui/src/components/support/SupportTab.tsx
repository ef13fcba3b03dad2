import { Bell, Lightbulb, MessageCircle, Users } from "lucide-react";
import { useTranslation } from "react-i18next";
import { openCommunity, SupportForm } from "./SupportForm";

/** The Support tab of the settings dialog. */
export function SupportTab() {
  const { t } = useTranslation();
  const perks = [
    { key: "help", icon: <MessageCircle size={16} aria-hidden="true" /> },
    { key: "news", icon: <Bell size={16} aria-hidden="true" /> },
    { key: "ideas", icon: <Lightbulb size={16} aria-hidden="true" /> },
  ];
  return (
    <div className="support-tab">
      <h2>{t("support.title")}</h2>
      <p className="muted">{t("support.description")}</p>

      <section>
        <h3 className="section-heading">{t("support.openRequest")}</h3>
        <SupportForm />
      </section>

      <section>
        <h3 className="section-heading">{t("support.community.title")}</h3>
        <div className="form-box">
          <div className="community-row">
            <Users size={20} aria-hidden="true" />
            <div>
              <strong>{t("support.community.name")}</strong>
              <p className="muted">{t("support.community.description")}</p>
            </div>
            <button type="button" className="button" onClick={openCommunity}>
              {t("support.community.join")}
            </button>
          </div>
          <ul className="perk-list">
            {perks.map((perk) => (
              <li key={perk.key}>
                {perk.icon}
                {t(`support.community.perks.${perk.key}`)}
              </li>
            ))}
          </ul>
        </div>
        <p className="muted small">{t("support.community.note")}</p>
      </section>
    </div>
  );
}
