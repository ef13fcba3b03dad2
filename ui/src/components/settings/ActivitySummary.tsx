import { useTranslation } from "react-i18next";
import { averageDurations, formatRunDuration, summarize, type ActivityEvent } from "../../domains/activity/model";
import { KindIcon, SuccessRing } from "./activityParts";

export function ActivitySummary({ events }: { events: readonly ActivityEvent[] }) {
  const { t } = useTranslation();
  const summary = summarize(events);
  const averages = averageDurations(events);
  const counters = [
    ["success", summary.success],
    ["error", summary.error],
    ["cancelled", summary.cancelled],
    ["running", summary.running],
  ] as const;
  return (
    <div className="activity-summary" data-testid="activity-summary">
      <h3 className="section-heading">{t("activity.summary.overview")}</h3>
      <div className="form-box settings-box activity-overview">
        <SuccessRing rate={summary.successRate} label={t("activity.summary.successRate")} />
        <dl className="activity-counters">
          {counters.map(([status, count]) => (
            <div key={status} data-testid={`count-${status}`}>
              <dt className="muted small">{t(`activity.status.${status}`)}</dt>
              <dd>{count}</dd>
            </div>
          ))}
        </dl>
      </div>
      <h3 className="section-heading">{t("activity.summary.averages")}</h3>
      <div className="form-box settings-box" data-testid="activity-averages">
        {averages.length === 0 ? (
          <p className="settings-row muted">{t("activity.summary.noData")}</p>
        ) : (
          averages.map((entry) => (
            <div className="settings-row average-row" key={entry.kind} data-kind={entry.kind}>
              <KindIcon kind={entry.kind} />
              <span className="average-label">{t(`activity.kind.${entry.kind}`)}</span>
              <span className="average-bar">
                <span style={{ width: `${entry.widthPercent}%` }} />
              </span>
              <span className="average-value">{formatRunDuration(entry.meanMs)}</span>
            </div>
          ))
        )}
      </div>
    </div>
  );
}
