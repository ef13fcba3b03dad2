import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { formatLabel, HIGH_QUALITY_HEIGHT, type FormatOption } from "../../domains/content/download";

export function QualitySelect({ formats, loading, value, onChange }: {
  formats: readonly FormatOption[];
  loading: boolean;
  value: number | null;
  onChange(height: number | null): void;
}) {
  const { t } = useTranslation();
  return (
    <section className="content-section" data-testid="quality">
      <p className="form-label">{t("content.quality.title")}</p>
      {loading ? (
        <p className="muted title-with-icon">
          <Loader2 className="spin" size={14} aria-hidden="true" />
          {t("content.quality.detecting")}
        </p>
      ) : (
        <select
          className="text-field"
          aria-label={t("content.quality.title")}
          value={value === null ? "" : String(value)}
          onChange={(event) => onChange(event.currentTarget.value === "" ? null : Number(event.currentTarget.value))}
        >
          <option value="">{t("content.quality.best")}</option>
          {formats.map((format) => {
            const label = formatLabel(format);
            return (
              <option key={format.height} value={String(format.height)}>
                {label.key === "plain" ? t("content.quality.height", { height: format.height }) : t("content.quality.labelled", { label: format.label, height: format.height })}
              </option>
            );
          })}
        </select>
      )}
      {value !== null && value > HIGH_QUALITY_HEIGHT && <p className="warning-text">{t("content.quality.slow")}</p>}
    </section>
  );
}
