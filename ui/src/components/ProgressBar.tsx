/** A bar of the given width in percent, or a pulsing third-width bar when the amount is unknown. */
export function ProgressBar({ percent, label }: { percent: number | null; label?: string }) {
  return (
    <div
      className="progress"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      {...(percent === null ? {} : { "aria-valuenow": percent })}
    >
      <div
        className={percent === null ? "progress-fill progress-unknown" : "progress-fill"}
        style={percent === null ? undefined : { width: `${percent}%` }}
      />
    </div>
  );
}
