import type { TFunction } from "i18next";

export const SUPPORT_CHANNELS = ["discord", "email"] as const;
export type SupportChannel = (typeof SUPPORT_CHANNELS)[number];
export const DEFAULT_CHANNEL: SupportChannel = "discord";

export const REASON_MIN = 15;
export const REASON_MAX = 2000;
export const CONTACT_MAX = 191;

/** Characters still missing from the trimmed reason; 0 once it is long enough. */
export const reasonMissing = (reason: string): number => Math.max(0, REASON_MIN - reason.trim().length);

export const reasonValid = (reason: string): boolean => {
  const length = reason.trim().length;
  return length >= REASON_MIN && length <= REASON_MAX;
};

export function normalizeContact(channel: SupportChannel, contact: string): string {
  const trimmed = contact.trim();
  return channel === "email" ? trimmed.toLowerCase() : trimmed.replace(/^@+/, "");
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;
const DISCORD = /^[a-z0-9._]{2,32}(#\d{4})?$/i;

export function contactValid(channel: SupportChannel, contact: string): boolean {
  const normalized = normalizeContact(channel, contact);
  if (normalized.length === 0 || normalized.length > CONTACT_MAX) return false;
  return (channel === "email" ? EMAIL : DISCORD).test(normalized);
}

/** Answer of `submit_support` (and of `submit_activity_report`). */
export interface SubmitAnswer {
  ok: boolean;
  code?: string | null;
  retryAfterSeconds?: number | null;
}

export const KNOWN_ERROR_CODES = ["signedOut", "invalidReason", "invalidContact", "invalidChannel", "offline"] as const;

/** The key under support.errors for a refusal code ("offline" when none or unknown). */
export function errorKey(code: string | null | undefined): (typeof KNOWN_ERROR_CODES)[number] {
  return (KNOWN_ERROR_CODES as readonly string[]).includes(code ?? "")
    ? (code as (typeof KNOWN_ERROR_CODES)[number])
    : "offline";
}

export const DEFAULT_RETRY_SECONDS = 3600;

/** "2 horas", "1 minuto": whole hours from an hour on, else minutes (at least one). */
export function formatRetryAfter(seconds: number, t: TFunction): string {
  const r = Math.max(0, Math.ceil(Number.isFinite(seconds) ? seconds : 0));
  if (r >= 3600) return t("support.retryHours", { count: Math.floor(r / 3600) });
  return t("support.retryMinutes", { count: Math.max(1, Math.ceil(r / 60)) });
}

/** The maker's community page; a setting of the build. */
export const COMMUNITY_URL: string = import.meta.env.VITE_COMMUNITY_URL || "https://discord.gg/quorvanto";
