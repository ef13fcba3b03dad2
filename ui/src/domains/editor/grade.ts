// A region's colour grade: six values around neutral, the ready looks, and the
// CSS filter the preview draws them with.

export interface RegionGrade {
  brightness: number;
  contrast: number;
  saturation: number;
  hue: number;
  sepia: number;
  invert: number;
}

export const NEUTRAL_GRADE: Readonly<RegionGrade> = Object.freeze({ brightness: 1, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 });
const FIELDS = ["brightness", "contrast", "saturation", "hue", "sepia", "invert"] as const;

export const GRADE_LOOKS: readonly { id: string; values: Partial<RegionGrade> }[] = [
  { id: "vivid", values: { saturation: 1.35, contrast: 1.1 } },
  { id: "soft", values: { contrast: 0.9, saturation: 0.9, brightness: 1.05 } },
  { id: "cinema", values: { contrast: 1.2, saturation: 0.85, brightness: 0.97 } },
  { id: "warm", values: { sepia: 0.3, saturation: 1.15 } },
  { id: "cold", values: { hue: -12, saturation: 1.1, brightness: 1.02 } },
  { id: "vintage", values: { sepia: 0.5, contrast: 0.9, saturation: 0.8 } },
  { id: "noir", values: { saturation: 0, contrast: 1.25 } },
  { id: "faded", values: { contrast: 0.78, saturation: 0.75, brightness: 1.1 } },
  { id: "dramatic", values: { contrast: 1.45, saturation: 0.9, brightness: 0.92 } },
  { id: "neon", values: { saturation: 1.6, contrast: 1.15, hue: 22 } },
  { id: "negative", values: { invert: 1 } },
];

/** Every value present; missing or non-numeric ones read as neutral. */
export function gradeOf(grade: Partial<RegionGrade> | Record<string, number> | undefined | null): RegionGrade {
  const out = { ...NEUTRAL_GRADE };
  for (const field of FIELDS) {
    const value = (grade as Record<string, unknown> | undefined | null)?.[field];
    if (typeof value === "number" && Number.isFinite(value)) out[field] = value;
  }
  return out;
}

export const isNeutralGrade = (grade: Partial<RegionGrade> | undefined | null): boolean => {
  const full = gradeOf(grade);
  return FIELDS.every((field) => Math.abs(full[field] - NEUTRAL_GRADE[field]) <= 0.001);
};

/** What the region stores: nothing for a neutral grade. */
export const normaliseGrade = (grade: Partial<RegionGrade> | undefined | null): RegionGrade | undefined =>
  isNeutralGrade(grade) ? undefined : gradeOf(grade);

/** The preview filter: only the non-neutral terms, in a fixed order. "none" for neutral. */
export function gradeCssFilter(grade: Partial<RegionGrade> | undefined | null): string {
  const g = gradeOf(grade);
  const off = (field: (typeof FIELDS)[number]) => Math.abs(g[field] - NEUTRAL_GRADE[field]) > 0.001;
  const terms: string[] = [];
  if (off("brightness")) terms.push(`brightness(${g.brightness.toFixed(4)})`);
  if (off("contrast")) terms.push(`contrast(${g.contrast.toFixed(4)})`);
  if (off("saturation")) terms.push(`saturate(${g.saturation.toFixed(4)})`);
  if (off("hue")) terms.push(`hue-rotate(${g.hue.toFixed(2)}deg)`);
  if (off("sepia")) terms.push(`sepia(${g.sepia.toFixed(4)})`);
  if (off("invert")) terms.push(`invert(${g.invert.toFixed(4)})`);
  return terms.length > 0 ? terms.join(" ") : "none";
}

export const lookGrade = (id: string): RegionGrade | undefined => {
  const look = GRADE_LOOKS.find((entry) => entry.id === id);
  return look ? gradeOf(look.values) : undefined;
};

/** The look whose filter equals the grade's, "none" for neutral, null for a custom grade. */
export function selectedLook(grade: Partial<RegionGrade> | undefined | null): string | null {
  const filter = gradeCssFilter(grade);
  if (filter === "none") return "none";
  return GRADE_LOOKS.find((look) => gradeCssFilter(look.values) === filter)?.id ?? null;
}
