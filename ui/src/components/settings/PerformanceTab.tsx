// "Desempenho": the encoder, the processor share and speed limit of the media
// jobs, the transcription cap and each job kind's priority. Every change is
// sent at once, the whole record each time.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useOS } from "../../core/platform";
import { useActivity } from "../../domains/activity/hooks";
import { lastRenderSpeed } from "../../domains/activity/model";
import { getCaptionModelPrefs, saveCaptionModelPrefs } from "../../domains/captions/prefs";
import { useEncoder, useEncoderDetection } from "../../domains/encoder/hooks";
import { isGpuEncoder } from "../../domains/encoder/model";
import { useCoreCount, usePerformance } from "../../domains/performance/hooks";
import {
  coresUsed,
  CPU_LIMITS,
  DEFAULT_PERFORMANCE,
  isDefaultPerformance,
  isTranscriptionCap,
  JOB_KINDS,
  levelBars,
  minutesPerHour,
  PRIORITY_LEVELS,
  SPEED_LIMITS,
  TRANSCRIPTION_CAPS,
  type PerformanceConfig,
  type PriorityLevel,
  type TranscriptionCap,
} from "../../domains/performance/model";
import { ChoiceButtons, encoderChoices, SettingsRow, SettingsSection } from "./parts";

const BAR_HEIGHTS = [7, 10, 13];

function Gauge({ level }: { level: PriorityLevel }) {
  const lit = levelBars(level);
  return (
    <span className="gauge" aria-hidden="true" data-level={lit}>
      {BAR_HEIGHTS.map((height, index) => (
        <span key={height} className={index < lit ? "gauge-bar lit" : "gauge-bar"} style={{ height }} />
      ))}
    </span>
  );
}

function useTranscriptionCap(): [TranscriptionCap, (cap: TranscriptionCap) => void] {
  const [cap, setCap] = useState<TranscriptionCap>("maximum");
  useEffect(() => {
    let current = true;
    getCaptionModelPrefs().then(
      (prefs) => {
        if (current && isTranscriptionCap(prefs.resourceUsage)) setCap(prefs.resourceUsage);
      },
      (error: unknown) => console.error("get_caption_prefs failed", error),
    );
    return () => {
      current = false;
    };
  }, []);
  return [
    cap,
    (next) => {
      setCap(next);
      void saveCaptionModelPrefs({ resourceUsage: next });
    },
  ];
}

export function PerformanceTab() {
  const { t } = useTranslation();
  const os = useOS();
  const { config, setConfig } = usePerformance();
  const { encoder, setEncoder } = useEncoder();
  const { available } = useEncoderDetection(true);
  const cores = useCoreCount();
  const { events } = useActivity();
  const [cap, setCap] = useTranscriptionCap();
  const speed = lastRenderSpeed(events);
  const gpu = isGpuEncoder(encoder);

  const send = (next: PerformanceConfig) => setConfig(next).catch((error: unknown) => toast.error(String(error)));
  const change = <K extends keyof PerformanceConfig>(field: K, value: PerformanceConfig[K]) => void send({ ...config, [field]: value });
  const allDefault = isDefaultPerformance(config);

  return (
    <div className="performance-tab">
      <header className="tab-header">
        <div>
          <h2>{t("settings.performance.title")}</h2>
          <p className="muted">{t("settings.performance.description")}</p>
        </div>
        <button
          type="button"
          className="button"
          disabled={allDefault}
          title={allDefault ? t("settings.performance.allDefault") : undefined}
          onClick={() => void send({ ...DEFAULT_PERFORMANCE })}
        >
          {t("settings.performance.reset")}
        </button>
      </header>

      <SettingsSection
        title={t("settings.performance.usage.title")}
        footer={
          <>
            <p className="muted small">{t("settings.performance.note")}</p>
            {gpu && <p className="muted small">{t("settings.performance.gpuNote")}</p>}
          </>
        }
      >
        <SettingsRow label={t("settings.performance.encoder.title")} hint={t("settings.performance.encoder.hint")}>
          <ChoiceButtons
            label={t("settings.performance.encoder.title")}
            value={encoder ?? null}
            onChange={(next) => void setEncoder(next).catch((error: unknown) => toast.error(String(error)))}
            choices={encoderChoices(os, available, t("settings.performance.encoder.notFound"))}
          />
        </SettingsRow>
        <SettingsRow label={t("settings.performance.limit.title")} hint={t("settings.performance.limit.coresHint", { context: os })}>
          <ChoiceButtons
            label={t("settings.performance.limit.title")}
            value={config.cpuLimit}
            onChange={(next) => change("cpuLimit", next)}
            choices={CPU_LIMITS.map((limit) => ({
              value: limit,
              label: limit === "none" ? t("settings.performance.limit.none") : `${limit}%`,
            }))}
          />
        </SettingsRow>
        <SettingsRow label={t("settings.performance.limit.willUse")} testId="cores-used">
          <strong>
            {cores === null
              ? "…"
              : t("settings.performance.limit.cores", { used: coresUsed(cores, config.cpuLimit), total: cores })}
          </strong>
        </SettingsRow>
        {gpu && (
          <>
            <SettingsRow label={t("settings.performance.speed.title")} hint={t("settings.performance.speed.hint")} testId="speed-limit">
              <ChoiceButtons
                label={t("settings.performance.speed.title")}
                value={config.speedLimit}
                onChange={(next) => change("speedLimit", next)}
                choices={SPEED_LIMITS.map((limit) => ({
                  value: limit,
                  label: limit === "none" ? t("settings.performance.speed.none") : `${limit}x`,
                }))}
              />
            </SettingsRow>
            <SettingsRow
              label={t("settings.performance.speed.measured")}
              hint={
                speed === null
                  ? t("settings.performance.speed.noMeasure")
                  : t("settings.performance.speed.lastRender", { minutes: minutesPerHour(speed) })
              }
              testId="speed-measure"
            >
              {speed !== null && <strong>{`${speed.toFixed(1)}x`}</strong>}
            </SettingsRow>
          </>
        )}
      </SettingsSection>

      <SettingsSection
        title={t("settings.performance.transcription.title")}
        footer={<p className="muted small">{t("settings.performance.transcription.note")}</p>}
      >
        <SettingsRow label={t("settings.performance.transcription.label")} hint={t("settings.performance.transcription.hint")}>
          <ChoiceButtons
            label={t("settings.performance.transcription.label")}
            value={cap}
            onChange={setCap}
            choices={TRANSCRIPTION_CAPS.map((value) => ({ value, label: t(`settings.performance.transcription.${value}`) }))}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection
        title={t("settings.performance.usage.priorityTitle")}
        description={t("settings.performance.usage.description", { context: os })}
        footer={<p className="muted small">{t("settings.performance.usage.recordingNote")}</p>}
      >
        {JOB_KINDS.map((kind) => (
          <SettingsRow
            key={kind}
            label={t(`settings.performance.jobs.${kind}.label`)}
            hint={t(`settings.performance.jobs.${kind}.hint`)}
            testId={`priority-${kind}`}
          >
            <Gauge level={config[kind]} />
            <ChoiceButtons
              label={t(`settings.performance.jobs.${kind}.label`)}
              value={config[kind]}
              onChange={(next) => change(kind, next)}
              choices={PRIORITY_LEVELS.map((level) => ({ value: level, label: t(`settings.performance.usage.levels.${level}`) }))}
            />
          </SettingsRow>
        ))}
      </SettingsSection>
    </div>
  );
}
