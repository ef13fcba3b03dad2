// How much of the computer the jobs may take (`get_performance_config`,
// "performance://changed"); the core applies it to every job's children.

export const PRIORITY_LEVELS = ["low", "medium", "high"] as const;
export type PriorityLevel = (typeof PRIORITY_LEVELS)[number];

export const JOB_KINDS = ["render", "caption", "merge", "extract", "upload", "download"] as const;
export type JobKind = (typeof JOB_KINDS)[number];

export const CPU_LIMITS = ["none", "75", "50", "25"] as const;
export type CpuLimit = (typeof CPU_LIMITS)[number];

export const SPEED_LIMITS = ["none", "8", "4", "2"] as const;
export type SpeedLimit = (typeof SPEED_LIMITS)[number];

export type PerformanceConfig = Record<JobKind, PriorityLevel> & { cpuLimit: CpuLimit; speedLimit: SpeedLimit };

/** The core's defaults, shown until it answers and sent by "Restaurar padrão". */
export const DEFAULT_PERFORMANCE: Readonly<PerformanceConfig> = Object.freeze({
  render: "low",
  caption: "low",
  merge: "high",
  extract: "high",
  upload: "high",
  download: "high",
  cpuLimit: "none",
  speedLimit: "none",
});

const FIELDS = [...JOB_KINDS, "cpuLimit", "speedLimit"] as const;

export const isDefaultPerformance = (config: PerformanceConfig): boolean =>
  FIELDS.every((field) => config[field] === DEFAULT_PERFORMANCE[field]);

/** The gauge: 1, 2 or 3 lit bars of three. */
export const levelBars = (level: PriorityLevel): number => PRIORITY_LEVELS.indexOf(level) + 1;

/** The cores the jobs will use under the limit: at least two (when there are two), at most all. */
export function coresUsed(total: number, limit: CpuLimit): number {
  if (limit === "none") return total;
  return Math.min(total, Math.max(Math.min(2, total), Math.round((total * Number(limit)) / 100)));
}

/** Minutes one hour of video takes at a render speed (a factor of real time). */
export const minutesPerHour = (speed: number): number => Math.max(1, Math.round(60 / speed));

export const TRANSCRIPTION_CAPS = ["maximum", "medium", "idle"] as const;
export type TranscriptionCap = (typeof TRANSCRIPTION_CAPS)[number];

export const isTranscriptionCap = (value: unknown): value is TranscriptionCap =>
  (TRANSCRIPTION_CAPS as readonly unknown[]).includes(value);
