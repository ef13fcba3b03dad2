// The publishing service's networks, in the order every screen lists them.

export interface Network {
  id: string;
  label: string;
}

export const NETWORKS: readonly Network[] = [
  { id: "youtube", label: "YouTube" },
  { id: "instagram", label: "Instagram" },
  { id: "tiktok", label: "TikTok" },
  { id: "x", label: "X" },
  { id: "linkedin", label: "LinkedIn" },
  { id: "facebook", label: "Facebook" },
  { id: "threads", label: "Threads" },
  { id: "pinterest", label: "Pinterest" },
  { id: "reddit", label: "Reddit" },
  { id: "bluesky", label: "Bluesky" },
];

/** The networks named in a ", "-joined label text, in list order. */
export function networksOf(text: string): Network[] {
  const parts = new Set(
    text
      .split(",")
      .map((part) => part.trim().toLowerCase())
      .filter((part) => part !== ""),
  );
  return NETWORKS.filter((network) => parts.has(network.label.toLowerCase()));
}

/** Turns one network on or off in a label text; the result is in list order. */
export function toggleNetwork(text: string, id: string): string {
  const chosen = new Set(networksOf(text).map((network) => network.id));
  if (chosen.has(id)) chosen.delete(id);
  else chosen.add(id);
  return NETWORKS.filter((network) => chosen.has(network.id))
    .map((network) => network.label)
    .join(", ");
}
