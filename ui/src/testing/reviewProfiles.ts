// Automation profiles for the review and extraction dialogs' tests: cards laid out left to right
// and linked in order, so a test lists only what its path holds.
import type { AutomationContext, AutomationProfile } from "../domains/automations/model";

/** A card as [id, kind, config?, [x, y]?]; absent places sit 100 apart on one row. */
export type CardSpec = [id: string, kind: string, config?: Record<string, unknown>, at?: [x: number, y: number]];

/** Profile "p" from a trigger "t" and the given cards; links chain them in order unless given as [from, to] pairs. */
export function reviewProfile(name: string, context: AutomationContext, cards: CardSpec[], links?: [string, string][]): AutomationProfile {
  const all: CardSpec[] = [["t", "trigger"], ...cards];
  const pairs = links ?? all.slice(1).map((spec, index): [string, string] => [all[index]![0], spec[0]]);
  return {
    id: "p",
    name,
    context,
    cards: all.map((spec, index) => {
      const [id, kind, config = {}, at = [index * 100, 0]] = spec;
      return { id, kind, x: at[0], y: at[1], config };
    }),
    links: pairs.map(([from, to], index) => ({ id: `l${index + 1}`, from, to })),
  };
}

/** A scene step then an overlay step, both asking before they run. */
export const framedProfile = (context: AutomationContext, overlayAsset = "") =>
  reviewProfile("Vertical", context, [
    ["s", "editPreset", { confirmBefore: true }],
    ["o", "overlay", { overlayAsset, confirmBefore: true }],
  ]);
