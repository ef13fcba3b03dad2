import { Clapperboard, Download, Merge, Radio, Scissors, Upload, Workflow } from "lucide-react";
import type { ReactNode } from "react";

const ICONS: Record<string, (size: number) => ReactNode> = {
  download: (size) => <Download size={size} aria-hidden="true" />,
  upload: (size) => <Upload size={size} aria-hidden="true" />,
  recording: (size) => <Radio size={size} aria-hidden="true" />,
  render: (size) => <Clapperboard size={size} aria-hidden="true" />,
  merge: (size) => <Merge size={size} aria-hidden="true" />,
  extract: (size) => <Scissors size={size} aria-hidden="true" />,
  automation: (size) => <Workflow size={size} aria-hidden="true" />,
};

export const KindIcon = ({ kind, size = 16 }: { kind: string; size?: number }) => (
  <span className="activity-kind-icon">{(ICONS[kind] ?? ICONS.download!)(size)}</span>
);

/** The success ring: 116 px wide, radius 53, stroke 10, filled clockwise to the rate. */
export function SuccessRing({ rate, label }: { rate: number | null; label: string }) {
  const radius = 53;
  const circumference = 2 * Math.PI * radius;
  const filled = rate === null ? 0 : (rate / 100) * circumference;
  return (
    <div className="success-ring" data-testid="success-ring">
      <svg width={116} height={116} viewBox="0 0 116 116" aria-hidden="true">
        <circle cx={58} cy={58} r={radius} fill="none" strokeWidth={10} className="ring-track" />
        <circle
          cx={58}
          cy={58}
          r={radius}
          fill="none"
          strokeWidth={10}
          className="ring-fill"
          strokeDasharray={`${filled} ${circumference}`}
          transform="rotate(-90 58 58)"
        />
      </svg>
      <div className="ring-center">
        <strong data-testid="success-rate">{rate === null ? "--" : `${rate}%`}</strong>
        <span className="muted small">{label}</span>
      </div>
    </div>
  );
}
