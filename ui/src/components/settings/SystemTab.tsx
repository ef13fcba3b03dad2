import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useOS } from "../../core/platform";
import { useAppVersion } from "../../domains/app/hooks";
import { useDependencies } from "../../domains/dependencies/hooks";
import { progressAmount, type InstallStep, type ToolName } from "../../domains/dependencies/model";
import { useEncoder, useEncoderDetection } from "../../domains/encoder/hooks";
import { useLibrary } from "../../domains/library/hooks";
import { useModalEsc } from "../../domains/modalEsc/hooks";
import { MODAL_ESC_KEYS } from "../../domains/modalEsc/model";
import { hasRunningJobs } from "../../domains/storage/model";
import { saveUiPrefs, useUiPrefs } from "../../domains/uiPrefs/hooks";
import type { UiPrefs } from "../../domains/uiPrefs/model";
import { percentOf } from "../../lib/format";
import { ProgressBar } from "../ProgressBar";
import { AutostartRow } from "./AutostartRow";
import { ContentFolderSection } from "./ContentFolderSection";
import { CredentialsSection } from "./CredentialsSection";
import { ChoiceButtons, encoderChoices, SettingsRow, SettingsSection, Switch } from "./parts";
import { CUT_KEY_FIELDS, EDITOR_KEY_FIELDS, SingleKeyRows, useSingleKeyCapture } from "./SingleKeyRows";
import { StorageSection } from "./StorageSection";
import { UpdatesRow } from "./UpdatesRow";

const TOOLS: Array<{ name: ToolName; step: InstallStep }> = [
  { name: "yt-dlp", step: "ytdlp" },
  { name: "ffmpeg", step: "ffmpeg" },
  { name: "deno", step: "deno" },
];

function DependenciesSection() {
  const { t } = useTranslation();
  const { status, progress, installing, update } = useDependencies();

  const run = (name: ToolName) =>
    update(name).catch((error: unknown) =>
      toast.error(t("settings.system.updateFailed", { name }), { description: String(error), duration: 8000 }),
    );

  return (
    <SettingsSection title={t("settings.system.dependencies")} testId="dependencies-section">
      {TOOLS.map(({ name, step }) => {
        const installed = status?.[step] === true;
        const state =
          step === "ffmpeg" && installed && status?.ffmpegPinned === false
            ? t("dependencies.otherBuild")
            : installed
              ? t("dependencies.installed")
              : t("dependencies.notInstalled");
        const ownProgress = installing && progress?.step === step ? progress : null;
        const amount = ownProgress ? progressAmount(ownProgress) : null;
        const hint = ownProgress ? (
          <span className="tool-progress">
            <span>
              {t(`dependencies.phase.${ownProgress.phase}`)}
              {amount && ` ${amount}`}
            </span>
            <ProgressBar percent={ownProgress.total > 0 ? percentOf(ownProgress.downloaded, ownProgress.total) : null} />
          </span>
        ) : step === "ffmpeg" && status ? (
          t(status.ffmpegPinned || !status.ffmpeg ? "settings.system.ffmpegPinnedHint" : "settings.system.ffmpegOtherBuildHint", {
            version: status.ffmpegVersion,
          })
        ) : undefined;
        return (
          <SettingsRow key={name} label={name} hint={hint} testId={`tool-${step}`}>
            <span className="muted">{state}</span>
            <button type="button" className="button" disabled={installing} onClick={() => void run(name)}>
              {installing ? t("settings.system.wait") : installed ? t("settings.system.updateTool") : t("settings.system.installTool")}
            </button>
          </SettingsRow>
        );
      })}
    </SettingsSection>
  );
}

function EncodingSection() {
  const { t } = useTranslation();
  const os = useOS();
  const { encoder, setEncoder } = useEncoder();
  const { available } = useEncoderDetection(true);
  return (
    <SettingsSection title={t("settings.system.encoding")}>
      <SettingsRow label={t("settings.system.encoder")}>
        <ChoiceButtons
          label={t("settings.system.encoder")}
          value={encoder ?? null}
          onChange={(next) => void setEncoder(next).catch(() => {})}
          choices={encoderChoices(os, available, t("settings.system.encoderNotFound"))}
        />
      </SettingsRow>
    </SettingsSection>
  );
}

function savePrefs(next: UiPrefs) {
  saveUiPrefs(next).catch((error: unknown) => toast.error(String(error)));
}

export function SystemTab() {
  const { t } = useTranslation();
  const version = useAppVersion();
  const { status, reveal } = useDependencies();
  const { items } = useLibrary();
  const busy = hasRunningJobs(items);
  const { modalEsc, setModalEsc } = useModalEsc();
  const { prefs } = useUiPrefs();
  const [capturing, setCapturing] = useSingleKeyCapture();

  const prefSwitch = (field: "saveListPreviewVolume" | "saveDownloadLink" | "startMaximized", label: string) => (
    <Switch label={label} checked={prefs[field] === true} onChange={(next) => savePrefs({ ...prefs, [field]: next })} />
  );

  return (
    <div className="system-tab">
      <SettingsSection title={t("settings.system.info")}>
        <SettingsRow label={t("settings.system.version")}>
          <span data-testid="settings-version">{version === null ? "…" : `v${version}`}</span>
        </SettingsRow>
        <UpdatesRow />
        <SettingsRow label={t("settings.system.dataFolder")} hint={<span className="path-text">{status?.toolsPath ?? "…"}</span>}>
          <button type="button" className="button" onClick={() => void reveal()}>
            {t("settings.system.open")}
          </button>
        </SettingsRow>
      </SettingsSection>
      <DependenciesSection />
      <EncodingSection />
      <ContentFolderSection busy={busy} />
      <SettingsSection title={t("settings.system.modalEsc.title")} description={t("settings.system.modalEsc.description")}>
        {MODAL_ESC_KEYS.map((key) => {
          const label = t(`settings.system.modalEsc.${key}`);
          return (
            <SettingsRow key={key} label={label} testId={`modal-esc-${key}`}>
              <Switch
                label={label}
                checked={modalEsc[key]}
                onChange={(next) =>
                  void setModalEsc({ ...modalEsc, [key]: next }).catch((error: unknown) => toast.error(String(error)))
                }
              />
            </SettingsRow>
          );
        })}
      </SettingsSection>
      <SettingsSection title={t("settings.system.uiPrefs.title")} description={t("settings.system.uiPrefs.description")}>
        <SettingsRow label={t("settings.system.uiPrefs.saveListPreviewVolume")}>
          {prefSwitch("saveListPreviewVolume", t("settings.system.uiPrefs.saveListPreviewVolume"))}
        </SettingsRow>
        <SettingsRow label={t("settings.system.uiPrefs.saveDownloadLink")}>
          {prefSwitch("saveDownloadLink", t("settings.system.uiPrefs.saveDownloadLink"))}
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title={t("settings.system.window.title")}>
        <SettingsRow label={t("settings.system.window.startMaximized")} hint={t("settings.system.window.startMaximizedHint")}>
          {prefSwitch("startMaximized", t("settings.system.window.startMaximized"))}
        </SettingsRow>
        <AutostartRow />
      </SettingsSection>
      <SettingsSection title={t("settings.system.shortcuts.title")} description={t("settings.system.shortcuts.description")}>
        <SingleKeyRows fields={EDITOR_KEY_FIELDS} capturing={capturing} onCapture={setCapturing} />
      </SettingsSection>
      <SettingsSection title={t("settings.system.cutShortcuts.title")} description={t("settings.system.cutShortcuts.description")}>
        <SingleKeyRows fields={CUT_KEY_FIELDS} capturing={capturing} onCapture={setCapturing} />
      </SettingsSection>
      <StorageSection items={items ?? []} busy={busy} />
      <CredentialsSection />
    </div>
  );
}
