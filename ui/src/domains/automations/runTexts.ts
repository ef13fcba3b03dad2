// The texts a run writes into its record: always the Portuguese table, so the stored
// reasons read the same in every window and after a change of language.
import { i18n } from "../../i18n";

export const runText = (key: string, params: Record<string, unknown> = {}): string => i18n.t(`automations.run.${key}`, { lng: "pt", ...params });

export const reasonText = (key: string, params: Record<string, unknown> = {}): string => runText(`reason.${key}`, params);
