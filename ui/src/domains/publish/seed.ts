// Channels an automation run prepared for an item, handed to the publish
// dialog. The automation screens install the real hand-over; until then none.
import type { PublishChannel } from "./posts";

type SeedTaker = (itemId: string) => PublishChannel[] | null | undefined;

let taker: SeedTaker = () => null;

export function setPublishSeedTaker(take: SeedTaker): void {
  taker = take;
}

/** Takes (and forgets) the channels prepared for an item, if any. */
export function takePublishSeed(itemId: string): PublishChannel[] | null {
  const seed = taker(itemId);
  return seed && seed.length > 0 ? seed : null;
}
