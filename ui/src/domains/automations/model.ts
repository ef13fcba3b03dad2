// Automation profiles as the core stores them: a tree of cards hanging from one trigger.

export type AutomationContext = "extraction" | "recording" | "download" | "upload";
export const AUTOMATION_CONTEXTS: readonly AutomationContext[] = ["extraction", "recording", "download", "upload"];

export type Branch = "yes" | "no";

export interface AutomationCard {
  id: string;
  kind: string;
  x: number;
  y: number;
  config: Record<string, unknown>;
}

export interface AutomationLink {
  id: string;
  from: string;
  to: string;
  branch?: Branch;
}

export interface AutomationProfile {
  id: string;
  name: string;
  context: AutomationContext;
  cards: AutomationCard[];
  links: AutomationLink[];
}

export const isAutomationContext = (value: unknown): value is AutomationContext =>
  typeof value === "string" && (AUTOMATION_CONTEXTS as readonly string[]).includes(value);

/** A prefix, "-", and 8 random characters (from a v4 UUID where one is available). */
export function uid(prefix: string): string {
  const random =
    typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
      ? crypto.randomUUID().slice(0, 8)
      : Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `${prefix}-${random}`;
}

/** Cards other than the trigger: what the screens count as steps. */
export const stepCount = (profile: AutomationProfile): number => profile.cards.filter((card) => card.kind !== "trigger").length;
