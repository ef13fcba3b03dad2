// What the review screens hand to runs that do not exist yet, and what a run hands to the
// publish screen: answers kept for an item until its run is made, channels prepared for its post.
import type { PublishChannel } from "../publish/posts";
import { setPublishSeedTaker } from "../publish/seed";

const answers = new Map<string, Record<string, unknown>>();
const seeds = new Map<string, PublishChannel[]>();

/** Keeps review answers for an item whose run starts later (merged over earlier ones). */
export function registerOverrides(itemId: string, overrides: Record<string, unknown>): void {
  answers.set(itemId, { ...(answers.get(itemId) ?? {}), ...overrides });
}

/** The answers kept for an item, forgotten once taken. */
export function takeOverrides(itemId: string): Record<string, unknown> | null {
  const kept = answers.get(itemId) ?? null;
  answers.delete(itemId);
  return kept;
}

/** Channels a run prepared for the publish screen of an item. */
export function registerPublishSeed(itemId: string, channels: PublishChannel[]): void {
  seeds.set(itemId, channels);
}

setPublishSeedTaker((itemId) => {
  const seed = seeds.get(itemId) ?? null;
  seeds.delete(itemId);
  return seed;
});
