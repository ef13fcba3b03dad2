// In-memory hand-overs inside one window: review answers from the extract
// dialog to the run made later for a clip, and the publish channels a run
// prepared to the publish screen. Taking removes them.

const overrides = new Map<string, Record<string, unknown>>();
const publishSeeds = new Map<string, unknown[]>();

/** Several registrations for one item merge, the later keys winning. */
export function registerOverrides(itemId: string, given: Record<string, unknown>): void {
  overrides.set(itemId, { ...(overrides.get(itemId) ?? {}), ...given });
}

export function takeOverrides(itemId: string): Record<string, unknown> | null {
  const found = overrides.get(itemId) ?? null;
  overrides.delete(itemId);
  return found;
}

export function registerPublishSeed(itemId: string, channels: unknown[]): void {
  publishSeeds.set(itemId, channels);
}

export function takePublishSeed(itemId: string): unknown[] | null {
  const found = publishSeeds.get(itemId) ?? null;
  publishSeeds.delete(itemId);
  return found;
}
