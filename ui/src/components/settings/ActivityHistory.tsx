// The full history: filters, rows drawn 40 at a time as the end comes into
// view, running times that tick once a second, and the report button.
import { Check, FileText, Filter } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  ACTIVITY_STATUSES,
  activeFilterCount,
  activityEncoderName,
  filterEvents,
  formatRunDate,
  formatRunDuration,
  formatSpeed,
  HISTORY_PAGE,
  kindsPresent,
  shownDurationMs,
  type ActivityEvent,
  type KindFilter,
  type StatusFilter,
} from "../../domains/activity/model";
import { formatBytes } from "../../lib/format";
import { Modal } from "../Modal";
import { KindIcon } from "./activityParts";
import { ReportDialog } from "./ReportDialog";

/** The current time, re-read every second while `ticking`. */
function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [ticking]);
  return now;
}

function FilterDialog({
  open,
  onOpenChange,
  status,
  kind,
  kinds,
  onStatus,
  onKind,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  status: StatusFilter;
  kind: KindFilter;
  kinds: string[];
  onStatus(status: StatusFilter): void;
  onKind(kind: KindFilter): void;
}) {
  const { t } = useTranslation();
  const statusChoices: Array<[StatusFilter, string]> = [
    ["all", t("activity.filters.allStatuses")],
    ...ACTIVITY_STATUSES.map((value): [StatusFilter, string] => [value, t(`activity.status.${value}`)]),
  ];
  const kindChoices: Array<[KindFilter, string]> = [
    ["all", t("activity.filters.allKinds")],
    ...kinds.map((value): [KindFilter, string] => [value, t(`activity.kind.${value}`, { defaultValue: value })]),
  ];
  const group = (name: string, legend: string, choices: Array<[string, string]>, value: string, onChange: (next: string) => void) => (
    <fieldset className="radio-group">
      <legend>{legend}</legend>
      {choices.map(([choice, label]) => (
        <label key={choice} className="radio-row">
          <input type="radio" name={name} value={choice} checked={value === choice} onChange={() => onChange(choice)} />
          {label}
        </label>
      ))}
    </fieldset>
  );
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={t("activity.filters.title")}
      description={t("activity.filters.description")}
      className="modal-narrow"
      testId="activity-filters"
    >
      <h4 className="section-heading">{t("activity.filters.show")}</h4>
      {group("activity-status", t("activity.filters.status"), statusChoices, status, (next) => onStatus(next as StatusFilter))}
      {group("activity-kind", t("activity.filters.kind"), kindChoices, kind, onKind)}
      <div className="modal-actions">
        <button
          type="button"
          className="button"
          disabled={status === "all" && kind === "all"}
          onClick={() => {
            onStatus("all");
            onKind("all");
          }}
        >
          {t("activity.filters.reset")}
        </button>
        <button type="button" className="button button-primary" onClick={() => onOpenChange(false)}>
          {t("activity.filters.done")}
        </button>
      </div>
    </Modal>
  );
}

function HistoryRow({ event, now, onReport }: { event: ActivityEvent; now: number; onReport(): void }) {
  const { t } = useTranslation();
  const speed = formatSpeed(event.speed);
  const details = [
    formatRunDate(event.startedAt),
    ...(event.encoder ? [activityEncoderName(event.encoder)] : []),
    ...(speed ? [speed] : []),
  ];
  return (
    <li className="history-row" data-testid="history-row" data-status={event.status}>
      <KindIcon kind={event.kind} />
      <div className="history-main">
        <div className="history-title-line">
          <span className="history-title">{event.title}</span>
          <span className="history-duration">{formatRunDuration(shownDurationMs(event, now))}</span>
        </div>
        <div className="muted small history-meta">
          {event.status === "running" && <span className="pulse-dot" aria-hidden="true" />}
          {[t(`activity.status.${event.status}`, { defaultValue: event.status }), ...details].join(" · ")}
        </div>
        {event.status === "error" && event.reason && <div className="error-text small history-reason">{event.reason}</div>}
      </div>
      {event.hasDetails && (
        <div className="history-report">
          {event.reportedAt != null && (
            <span title={t("activity.history.reported")} data-testid="reported-mark">
              <Check size={14} aria-label={t("activity.history.reported")} />
            </span>
          )}
          <button type="button" className="button" onClick={onReport}>
            <FileText size={14} aria-hidden="true" />
            {t("activity.history.report")}
          </button>
          {event.logBytes > 0 && <span className="muted small">{formatBytes(event.logBytes)}</span>}
        </div>
      )}
    </li>
  );
}

export function ActivityHistory({ events }: { events: readonly ActivityEvent[] }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<StatusFilter>("all");
  const [kind, setKind] = useState<KindFilter>("all");
  const [limit, setLimit] = useState(HISTORY_PAGE);
  const [filtering, setFiltering] = useState(false);
  const [reportId, setReportId] = useState<string | null>(null);
  const marker = useRef<HTMLLIElement>(null);
  const kinds = useMemo(() => kindsPresent(events), [events]);
  const shown = useMemo(() => filterEvents(events, status, kind), [events, status, kind]);
  const now = useNow(events.some((event) => event.status === "running"));
  const more = shown.length > limit;

  // A new filter starts again at the first page.
  useEffect(() => setLimit(HISTORY_PAGE), [status, kind]);

  useEffect(() => {
    const target = marker.current;
    if (!more || !target || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setLimit((current) => current + HISTORY_PAGE);
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [more, limit]);

  const badge = activeFilterCount(status, kind);
  const reportEvent = reportId === null ? null : (events.find((event) => event.id === reportId) ?? null);
  return (
    <div className="activity-history" data-testid="activity-history">
      <div className="history-header">
        <span data-testid="history-count">{t("activity.history.count", { shown: shown.length, total: events.length })}</span>
        <button type="button" className="button" onClick={() => setFiltering(true)}>
          <Filter size={14} aria-hidden="true" />
          {t("activity.history.filter")}
          {badge > 0 && (
            <span className="badge" data-testid="filter-badge">
              {badge}
            </span>
          )}
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="muted">{t("activity.history.noMatch")}</p>
      ) : (
        <ul className="history-list">
          {shown.slice(0, limit).map((event) => (
            <HistoryRow key={event.id} event={event} now={now} onReport={() => setReportId(event.id)} />
          ))}
          {more && (
            <li ref={marker} className="muted small history-more" data-testid="history-more">
              {t("activity.history.loadingMore")}
            </li>
          )}
        </ul>
      )}
      <FilterDialog
        open={filtering}
        onOpenChange={setFiltering}
        status={status}
        kind={kind}
        kinds={kinds}
        onStatus={setStatus}
        onKind={setKind}
      />
      <ReportDialog event={reportEvent} onClose={() => setReportId(null)} />
    </div>
  );
}
