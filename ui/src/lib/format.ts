// Small formatters every screen shares. Numbers use "." as the decimal mark,
// as the texts that quote them do.

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;
const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** 1536 → "1.5 KB"; "0 B" for anything not a positive number. */
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  let unit = 0;
  let value = bytes;
  while (value >= KIB && unit < UNITS.length - 1) {
    value /= KIB;
    unit += 1;
  }
  return `${unit === 0 ? Math.round(value) : value.toFixed(1)} ${UNITS[unit]}`;
}

/** Bytes as gigabytes with one decimal: "2.0 GB"; "0 GB" for anything not positive. */
export function formatGb(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 GB";
  return `${(bytes / GIB).toFixed(1)} GB`;
}

/** Bytes as megabytes with one decimal: "1.0 MB"; "0 MB" for zero. */
export function formatMb(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 MB";
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** done ÷ total as a whole percentage, at most 100; 0 when the total is unknown. */
export function percentOf(done: number, total: number): number {
  if (!Number.isFinite(done) || !Number.isFinite(total) || total <= 0 || done <= 0) return 0;
  return Math.min(100, Math.round((done / total) * 100));
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Seconds as "h:mm:ss" when there are hours, else "mm:ss"; "--:--" for bad input. */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return "--:--";
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  return hours > 0 ? `${hours}:${pad2(minutes)}:${pad2(rest)}` : `${pad2(minutes)}:${pad2(rest)}`;
}

const SHORT_DATE: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short", year: "numeric" };
// Making a formatter costs far more than using one; a library formats thousands of dates.
const shortDateFormats = new Map<string, Intl.DateTimeFormat>();

function shortDateFormat(locale: string): Intl.DateTimeFormat {
  let format = shortDateFormats.get(locale);
  if (!format) {
    try {
      format = new Intl.DateTimeFormat(locale, SHORT_DATE);
    } catch {
      format = new Intl.DateTimeFormat("pt-BR", SHORT_DATE);
    }
    shortDateFormats.set(locale, format);
  }
  return format;
}

/** Two-digit day, short month name and year in the locale; "" when the date cannot be read. */
export function formatDateShort(date: Date | string | number, locale = "pt-BR"): string {
  const value = date instanceof Date ? date : new Date(date);
  if (Number.isNaN(value.getTime())) return "";
  return shortDateFormat(locale).format(value);
}
