// "Monitoramento": the activity log the core keeps of every job run.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useActivity } from "../../domains/activity/hooks";
import { ActivityHistory } from "./ActivityHistory";
import { ActivitySummary } from "./ActivitySummary";
import { RetentionSection } from "./RetentionSection";

type InnerTab = "summary" | "history";

export function ActivityTab() {
  const { t } = useTranslation();
  const activity = useActivity();
  const [tab, setTab] = useState<InnerTab>("summary");
  const { events } = activity;

  const body =
    events === null ? (
      <p className="muted">{t("activity.loading")}</p>
    ) : events.length === 0 ? (
      <p className="muted" data-testid="activity-empty">
        {t("activity.empty")}
      </p>
    ) : tab === "summary" ? (
      <ActivitySummary events={events} />
    ) : (
      <ActivityHistory events={events} />
    );

  return (
    <div className="activity-tab">
      <header className="tab-header">
        <div>
          <h2>{t("activity.title")}</h2>
          <p className="muted">{t("activity.description")}</p>
        </div>
      </header>
      <div className="inner-tabs" role="tablist">
        {(["summary", "history"] as const).map((value) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            className={tab === value ? "inner-tab active" : "inner-tab"}
            onClick={() => setTab(value)}
          >
            {t(`activity.tabs.${value}`)}
          </button>
        ))}
      </div>
      <div role="tabpanel">{body}</div>
      <RetentionSection activity={activity} />
    </div>
  );
}
