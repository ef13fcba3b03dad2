// The building blocks every settings tab uses: a section (small heading,
// optional description, a box of rows), a row (label left, control right), a
// switch and a group of choice buttons.
import type { ReactNode } from "react";
import type { OS } from "../../core/platform";
import { ENCODER_NAMES, encodersFor, type EncoderKind } from "../../domains/encoder/model";

export function SettingsSection({
  title,
  description,
  children,
  footer,
  testId,
}: {
  title: string;
  description?: string;
  children: ReactNode;
  footer?: ReactNode;
  testId?: string;
}) {
  return (
    <section className="settings-section" data-testid={testId}>
      <h3 className="section-heading">{title}</h3>
      {description !== undefined && <p className="muted small settings-section-description">{description}</p>}
      <div className="form-box settings-box">{children}</div>
      {footer}
    </section>
  );
}

export function SettingsRow({ label, hint, children, testId }: { label: ReactNode; hint?: ReactNode; children?: ReactNode; testId?: string }) {
  return (
    <div className="settings-row" data-testid={testId}>
      <div className="settings-row-label">
        <span>{label}</span>
        {hint !== undefined && <span className="muted small">{hint}</span>}
      </div>
      {children !== undefined && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

export function Switch({
  checked,
  onChange,
  label,
  disabled = false,
}: {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={checked ? "switch switch-on" : "switch"}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="switch-thumb" />
    </button>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: ReactNode;
  title?: string;
  icon?: ReactNode;
  faded?: boolean;
}

/** One button per choice, the current one marked (none marked when `value` is null). */
export function ChoiceButtons<T extends string>({
  choices,
  value,
  onChange,
  label,
  disabled = false,
}: {
  choices: readonly Choice<T>[];
  value: T | null;
  onChange(next: T): void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <div className="segmented settings-choices" role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          className={["segment", choice.value === value ? "active" : "", choice.faded ? "faded" : ""].filter(Boolean).join(" ")}
          aria-pressed={choice.value === value}
          title={choice.title}
          disabled={disabled}
          onClick={() => onChange(choice.value)}
        >
          {choice.icon}
          {choice.label}
        </button>
      ))}
    </div>
  );
}

/** The platform's encoders as choices; one that detection did not find is faded and says so. */
export function encoderChoices(os: OS, available: readonly string[] | null, notFoundTitle: string): Choice<EncoderKind>[] {
  return encodersFor(os).map((kind) => {
    const missing = kind !== "cpu" && available !== null && !available.includes(kind);
    return {
      value: kind,
      label: ENCODER_NAMES[kind],
      faded: missing,
      ...(missing ? { title: notFoundTitle } : {}),
    };
  });
}
