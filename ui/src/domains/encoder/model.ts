import type { OS } from "../../core/platform";

export type EncoderKind = "cpu" | "nvidia" | "amd" | "apple" | "vaapi";

export const ENCODER_NAMES: Record<EncoderKind, string> = {
  cpu: "CPU",
  nvidia: "NVIDIA",
  amd: "AMD",
  apple: "Apple",
  vaapi: "AMD / Intel",
};

export const encoderName = (kind: string): string => ENCODER_NAMES[kind as EncoderKind] ?? kind;

export function encodersFor(os: OS): EncoderKind[] {
  if (os === "linux") return ["cpu", "nvidia", "vaapi"];
  if (os === "macos") return ["cpu", "apple"];
  return ["cpu", "nvidia", "amd"];
}

export const isGpuEncoder = (kind: string | null | undefined): boolean => kind != null && kind !== "cpu";

/** Nothing until detection answered; then the first working GPU encoder of the platform, else "cpu". */
export function recommendedEncoder(os: OS, detected: readonly string[] | null): EncoderKind | null {
  if (detected === null) return null;
  return encodersFor(os).find((kind) => kind !== "cpu" && detected.includes(kind)) ?? "cpu";
}

/** The encoder, "|", and the detected names sorted and joined by ",". */
export const checkSignature = (encoder: string, detected: readonly string[]): string =>
  `${encoder}|${[...detected].sort().join(",")}`;

/** The set-up choices: the recommended one first, then the platform's order. */
export function setupChoices(os: OS, recommended: EncoderKind | null): EncoderKind[] {
  const all = encodersFor(os);
  if (recommended === null || !all.includes(recommended)) return all;
  return [recommended, ...all.filter((kind) => kind !== recommended)];
}
