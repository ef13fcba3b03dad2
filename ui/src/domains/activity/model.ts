// The activity log as the settings screens show it: the core keeps the events
// (newest first) and their limits; here they are counted, averaged, filtered,
// paged and formatted.
import { formatDuration } from "../../lib/format";

export const ACTIVITY_KINDS = ["download", "upload", "recording", "render", "merge", "extract", "automation"] as const;
export type ActivityKind = (typeof ACTIVITY_KINDS)[number];

export const ACTIVITY_STATUSES = ["running", "success", "error", "cancelled"] as const;
export type ActivityStatus = (typeof ACTIVITY_STATUSES)[number];

/** One run as `get_activity_log` and "activity://changed" carry it. */
export interface ActivityEvent {
  id: string;
  kind: string;
  refItemId?: string;
  title: string;
  status: string;
  startedAt: number;
  endedAt: number | null;
  durationMs: number | null;
  encoder: string | null;
  speed: number | null;
  reason: string | null;
  hasDetails: boolean;
  logBytes: number;
  reportedAt: number | null;
}

/** Answer of `get_activity_settings`. */
export interface ActivitySettings {
  maxEvents: number;
  maxAgeDays: number;
}

export const DEFAULT_ACTIVITY_SETTINGS: ActivitySettings = { maxEvents: 50, maxAgeDays: 0 };

/** Rows drawn at first, and added each time the end of the history comes into view. */
export const HISTORY_PAGE = 40;

export const MAX_EVENTS_LIMIT = 100_000;
export const MAX_AGE_DAYS_LIMIT = 3_650;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

const decimalComma = (value: number): string => value.toFixed(1).replace(".", ",");

/** "--", "850 ms", "1,5 s", then "mm:ss" or "h:mm:ss". */
export function formatRunDuration(ms: number | null | undefined): string {
  if (!isFiniteNumber(ms) || ms < 0) return "--";
  if (ms < 1000) return `${Math.round(ms)} ms`;
  if (ms < 60_000) return `${decimalComma(ms / 1000)} s`;
  return formatDuration(ms / 1000);
}

const RUN_DATE = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" });

/** The start of a run in the Brazilian short form, "17/12, 01:21". */
export function formatRunDate(ms: number): string {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? "" : RUN_DATE.format(date);
}

/** "2,5×", or null when there is no usable speed. */
export function formatSpeed(speed: number | null | undefined): string | null {
  return isFiniteNumber(speed) && speed > 0 ? `${decimalComma(speed)}×` : null;
}

const ENCODER_LABELS: Record<string, string> = { cpu: "CPU", nvidia: "NVIDIA", amd: "AMD", apple: "Apple", vaapi: "AMD/Intel" };

/** The history's own encoder names; any other value unchanged. */
export const activityEncoderName = (encoder: string): string => ENCODER_LABELS[encoder] ?? encoder;

export const isKnownKind = (kind: string): kind is ActivityKind => (ACTIVITY_KINDS as readonly string[]).includes(kind);
export const isKnownStatus = (status: string): status is ActivityStatus =>
  (ACTIVITY_STATUSES as readonly string[]).includes(status);

export interface ActivitySummary {
  success: number;
  error: number;
  cancelled: number;
  running: number;
  /** Whole percent of finished runs that succeeded; null while none finished. */
  successRate: number | null;
}

export function summarize(events: readonly ActivityEvent[]): ActivitySummary {
  const count = (status: ActivityStatus) => events.filter((event) => event.status === status).length;
  const running = count("running");
  const success = count("success");
  const finished = events.length - running;
  return {
    success,
    error: count("error"),
    cancelled: count("cancelled"),
    running,
    successRate: finished > 0 ? Math.round((success / finished) * 100) : null,
  };
}

/** Kinds whose runs are averaged (automation runs are not), in display order. */
export const AVERAGED_KINDS: readonly ActivityKind[] = ["download", "upload", "recording", "render", "merge", "extract"];

export interface KindAverage {
  kind: ActivityKind;
  meanMs: number;
  /** The bar's width: this mean as a share of the largest, at least 3 percent. */
  widthPercent: number;
}

export function averageDurations(events: readonly ActivityEvent[]): KindAverage[] {
  const means: Array<{ kind: ActivityKind; meanMs: number }> = [];
  for (const kind of AVERAGED_KINDS) {
    const durations = events
      .filter((event) => event.kind === kind && event.status !== "running" && isFiniteNumber(event.durationMs))
      .map((event) => event.durationMs as number);
    if (durations.length > 0) means.push({ kind, meanMs: durations.reduce((sum, ms) => sum + ms, 0) / durations.length });
  }
  const largest = Math.max(0, ...means.map((entry) => entry.meanMs));
  return means.map((entry) => ({
    ...entry,
    widthPercent: Math.max(3, largest > 0 ? (entry.meanMs / largest) * 100 : 0),
  }));
}

export type StatusFilter = "all" | ActivityStatus;
export type KindFilter = "all" | string;

/** The kinds present in the list, in the order of their first appearance. */
export function kindsPresent(events: readonly ActivityEvent[]): string[] {
  return [...new Set(events.map((event) => event.kind))];
}

export function filterEvents(events: readonly ActivityEvent[], status: StatusFilter, kind: KindFilter): ActivityEvent[] {
  return events.filter((event) => (status === "all" || event.status === status) && (kind === "all" || event.kind === kind));
}

/** The number of filters not at "all". */
export const activeFilterCount = (status: StatusFilter, kind: KindFilter): number =>
  (status === "all" ? 0 : 1) + (kind === "all" ? 0 : 1);

/** A running run's time so far, else its stored duration. */
export const shownDurationMs = (event: ActivityEvent, now: number): number | null =>
  event.status === "running" ? Math.max(0, now - event.startedAt) : event.durationMs;

const wholeNumber = (text: string): number | null => {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) ? value : null;
};

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * The retention limits typed in the two fields: a number of events that gives
 * no number or 0 keeps the stored one; missing days are 0 (no age limit).
 */
export function readRetention(eventsText: string, daysText: string, stored: ActivitySettings): ActivitySettings {
  const events = wholeNumber(eventsText);
  const days = wholeNumber(daysText);
  return {
    maxEvents: clamp(events === null || events === 0 ? stored.maxEvents : events, 1, MAX_EVENTS_LIMIT),
    maxAgeDays: clamp(days ?? 0, 0, MAX_AGE_DAYS_LIMIT),
  };
}

/** The speed of the newest render that reported one (the list is newest first). */
export function lastRenderSpeed(events: readonly ActivityEvent[] | null): number | null {
  const render = events?.find((event) => event.kind === "render" && isFiniteNumber(event.speed) && event.speed > 0);
  return render ? (render.speed as number) : null;
}

/** Report refusal codes with a text of their own; any other falls back to "offline". */
export const REPORT_ERROR_CODES = ["signedOut", "missing", "tooLarge", "offline"] as const;

export const reportErrorKey = (code: string | null | undefined): (typeof REPORT_ERROR_CODES)[number] =>
  (REPORT_ERROR_CODES as readonly string[]).includes(code ?? "") ? (code as (typeof REPORT_ERROR_CODES)[number]) : "offline";

/** Answer of `submit_activity_report`. */
export interface ReportAnswer {
  ok: boolean;
  code?: string | null;
  retryAfterSeconds?: number | null;
}
