// The publish dialog: one finished library video, the workspace's channels and
// their networks, each network's settings, then one upload and the posts.
import { AlertCircle, Check, Film, Loader2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText, insideShell } from "../../core/bridge";
import { useUiPrefs, useVolumePersist } from "../../domains/uiPrefs/hooks";
import { makeDefaultNetworksMap, NETWORKS_BY_ID, validateChannels, type NetworkConfig, type NetworkId } from "../../domains/publish/networks";
import { buildPostPayloads, enabledNetworks, type PublishChannel } from "../../domains/publish/posts";
import { takePublishSeed } from "../../domains/publish/seed";
import { useZernioStatus, type KeyCheckStatus } from "../../domains/publish/status";
import {
  contentTypeFor,
  createZernioPost,
  resolveZernioChannels,
  uploadZernioMedia,
  ZernioPublishError,
  ZernioResolveError,
} from "../../domains/publish/zernio";
import { Modal } from "../Modal";
import { VideoPlayer } from "../player/VideoPlayer";
import { NetworkConfigSection, NetworkDot } from "./NetworkConfigSection";
import { ZernioKeyDialog, ZernioSetupDialog, ZernioStatusLabel } from "./ZernioKeyScreens";

export interface PublishTarget {
  title: string;
  playUrl?: string | null;
  videoFileName?: string | null;
  itemId: string;
}

export interface PublishDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  target: PublishTarget;
}

type Step = 1 | 2 | 3;

type Phase =
  | null
  | { kind: "uploading" }
  | { kind: "publishing"; done: number; total: number }
  | { kind: "error"; message: string };

const STEP_KEYS = ["publish.steps.video", "publish.steps.destination", "publish.steps.content"] as const;

function withFreshNetworks(channels: PublishChannel[]): PublishChannel[] {
  return channels.map((channel) => ({ ...channel, networks: makeDefaultNetworksMap() }));
}

export function PublishDialog({ open, onOpenChange, target }: PublishDialogProps) {
  const { t } = useTranslation();
  const zernio = useZernioStatus();
  const { prefs } = useUiPrefs();
  const persistVolume = useVolumePersist();
  const [step, setStep] = useState<Step>(1);
  const [channels, setChannels] = useState<PublishChannel[]>([]);
  const [status, setStatus] = useState<KeyCheckStatus>("idle");
  const [activeId, setActiveId] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>(null);
  const [keyDialogOpen, setKeyDialogOpen] = useState(false);
  const [typedKey, setTypedKey] = useState("");
  const [setupActive, setSetupActive] = useState(false);
  const loadCounter = useRef(0);
  const loadedSinceOpen = useRef(false);
  const seedTaken = useRef(false);
  const send = useRef<{ cancelled: boolean } | null>(null);

  const needSetup = open && insideShell() && zernio.loaded && !zernio.keySet;
  useEffect(() => {
    if (needSetup) {
      setSetupActive(true);
      setKeyDialogOpen(false);
    }
  }, [needSetup]);

  const cancelSend = () => {
    if (send.current) send.current.cancelled = true;
    send.current = null;
  };

  // Going away mid-send stops it like a cancel: posts already made stay.
  useEffect(
    () => () => {
      if (send.current) send.current.cancelled = true;
    },
    [],
  );

  // Every opening (or a new target) starts at the video with no network chosen.
  useEffect(() => {
    if (!open) {
      cancelSend();
      loadedSinceOpen.current = false;
      seedTaken.current = false;
      setKeyDialogOpen(false);
      setSetupActive(false);
      setPhase(null);
      return;
    }
    setStep(1);
    setPhase(null);
    setChannels((current) => withFreshNetworks(current));
  }, [open, target.title]);

  const load = useCallback(async () => {
    const mine = ++loadCounter.current;
    loadedSinceOpen.current = true;
    setStatus("loading");
    try {
      const { profiles } = await resolveZernioChannels();
      if (mine !== loadCounter.current) return;
      const seed = seedTaken.current ? null : takePublishSeed(target.itemId);
      seedTaken.current = true;
      if (seed) setChannels(seed);
      else
        setChannels((current) =>
          profiles.map((profile) => {
            const known = current.find((channel) => channel.id === profile.id);
            return {
              id: profile.id,
              name: profile.name,
              ...(profile.avatarUrl ? { avatarUrl: profile.avatarUrl } : {}),
              connectedAccounts: profile.accounts,
              networks: known?.networks ?? makeDefaultNetworksMap(),
            };
          }),
        );
      setStatus("ok");
    } catch (reason) {
      if (mine !== loadCounter.current) return;
      setChannels([]);
      const why = reason instanceof ZernioResolveError ? reason.reason : "unknown";
      // An unaccepted key stays saved until the user replaces it.
      setStatus(why === "missing_key" ? "idle" : why === "unauthorized" ? "unauthorized" : "error");
    }
  }, [target.itemId]);

  useEffect(() => {
    if (!zernio.keySet) {
      loadCounter.current += 1;
      loadedSinceOpen.current = false;
      setStatus("idle");
      setChannels([]);
      setActiveId(null);
      return;
    }
    if (open && zernio.loaded && !loadedSinceOpen.current) void load();
  }, [open, zernio.loaded, zernio.keySet, load]);

  const active = channels.find((channel) => channel.id === activeId) ?? channels[0] ?? null;
  useEffect(() => {
    if ((active?.id ?? null) !== activeId) setActiveId(active?.id ?? null);
  }, [active, activeId]);

  const totalEnabled = channels.reduce((sum, channel) => sum + enabledNetworks(channel).length, 0);
  const payloadCount = useMemo(() => buildPostPayloads(channels).length, [channels]);
  const issues = useMemo(() => validateChannels(channels), [channels]);
  const firstIssue = issues.keys().next().value as string | undefined;
  const anyScheduled = channels.some((channel) => enabledNetworks(channel).some((network) => channel.networks[network].schedule === "scheduled"));

  useEffect(() => {
    if (step === 3 && totalEnabled === 0) setStep(2);
  }, [step, totalEnabled]);

  const goToFirstIssue = () => {
    if (!firstIssue) return;
    setActiveId(firstIssue.slice(0, firstIssue.lastIndexOf(":")));
    setStep(3);
  };

  const changeNetwork = (channelId: string, network: NetworkId, change: Partial<NetworkConfig>) =>
    setChannels((current) =>
      current.map((channel) =>
        channel.id === channelId ? { ...channel, networks: { ...channel.networks, [network]: { ...channel.networks[network], ...change } } } : channel,
      ),
    );

  const close = () => {
    cancelSend();
    setPhase(null);
    onOpenChange(false);
  };

  async function publish() {
    if (status !== "ok") return void toast.error(t("publish.errors.notReady"));
    if (totalEnabled === 0) return void toast.error(t("publish.errors.noNetworks"));
    if (firstIssue) {
      goToFirstIssue();
      return void toast.error(t("publish.errors.validation"));
    }
    const payloads = buildPostPayloads(channels);
    if (payloads.length === 0) return void toast.error(t("publish.errors.noNetworks"));
    const fileName = target.videoFileName;
    if (!fileName) return void toast.error(t("publish.errors.noVideo"));
    cancelSend();
    const mine = { cancelled: false };
    send.current = mine;
    setPhase({ kind: "uploading" });
    try {
      const { publicUrl } = await uploadZernioMedia(fileName, contentTypeFor(fileName));
      if (mine.cancelled) return;
      const posts = payloads.map((payload) => ({ ...payload, mediaItems: [{ type: "video", url: publicUrl }] }));
      const failures: ZernioPublishError[] = [];
      setPhase({ kind: "publishing", done: 0, total: posts.length });
      for (let index = 0; index < posts.length; index += 1) {
        if (mine.cancelled) return;
        try {
          await createZernioPost(posts[index]!);
        } catch (reason) {
          failures.push(reason instanceof ZernioPublishError ? reason : new ZernioPublishError("unknown", errorText(reason)));
        }
        if (mine.cancelled) return;
        setPhase({ kind: "publishing", done: index + 1, total: posts.length });
      }
      send.current = null;
      if (failures.length === 0) {
        toast.success(t("publish.toast.allDone", { count: posts.length }));
        setPhase(null);
        onOpenChange(false);
      } else if (failures.length === posts.length) {
        const first = failures[0]!;
        setPhase({
          kind: "error",
          message: first.reason === "unauthorized" ? t("publish.errors.unauthorized") : first.detail || t("publish.flow.errorBody"),
        });
      } else {
        toast.warning(t("publish.toast.partial", { failed: failures.length, total: posts.length }));
        setPhase(null);
      }
    } catch (reason) {
      if (mine.cancelled) return;
      send.current = null;
      const failure = reason instanceof ZernioPublishError ? reason : null;
      setPhase({
        kind: "error",
        message: failure
          ? failure.reason === "unauthorized"
            ? t("publish.errors.unauthorized")
            : failure.detail || t("publish.flow.errorBody")
          : errorText(reason),
      });
    }
  }

  const reachable = (candidate: Step) => candidate < 3 || totalEnabled > 0;
  const stepKeys = (event: KeyboardEvent<HTMLButtonElement>, current: Step) => {
    const delta = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (delta === 0) return;
    event.preventDefault();
    const next = (current + delta) as Step;
    if (next < 1 || next > 3 || !reachable(next) || phase) return;
    setStep(next);
    (event.currentTarget.parentElement?.querySelector<HTMLButtonElement>(`[data-step="${next}"]`) ?? null)?.focus();
  };

  if (open && setupActive) {
    return (
      <ZernioSetupDialog
        open
        onOpenChange={(next) => !next && close()}
        onDone={() => {
          setSetupActive(false);
          void load();
        }}
      />
    );
  }

  const busy = phase !== null;
  const title = target.title ? t("publish.titleWith", { title: target.title }) : t("publish.title");

  return (
    <>
      <Modal open={open} onOpenChange={(next) => !next && close()} title={title} className="publish-dialog" testId="publish-dialog">
        <div className="publish-steps" role="tablist" aria-label={t("publish.steps.label")}>
          {([1, 2, 3] as const).map((candidate) => (
            <button
              key={candidate}
              type="button"
              role="tab"
              data-step={candidate}
              aria-selected={step === candidate}
              tabIndex={step === candidate ? 0 : -1}
              disabled={busy || !reachable(candidate)}
              className={`publish-step${step === candidate ? " publish-step-active" : ""}${candidate < step ? " publish-step-done" : ""}`}
              onClick={() => setStep(candidate)}
              onKeyDown={(event) => stepKeys(event, candidate)}
            >
              <span className="publish-step-number">{candidate < step ? <Check size={14} /> : candidate}</span>
              {t(STEP_KEYS[candidate - 1]!)}
            </button>
          ))}
        </div>
        <div className="publish-body">
          {step === 1 && (
            <div className="publish-video" data-testid="publish-video">
              {target.playUrl ? (
                <VideoPlayer
                  src={target.playUrl}
                  title={target.title}
                  itemId={target.itemId}
                  initialVolume={prefs.saveListPreviewVolume ? prefs.listPreviewVolume : 1}
                  onVolumeChange={persistVolume}
                />
              ) : (
                <div className="publish-video-none" aria-label={t("publish.video.none")}>
                  <Film size={48} />
                </div>
              )}
            </div>
          )}
          {step === 2 &&
            (status === "loading" ? (
              <div className="publish-skeleton" aria-busy="true" data-testid="publish-skeleton">
                <div className="publish-skeleton-row">
                  <span />
                  <span />
                </div>
                <div className="publish-skeleton-row">
                  <span />
                  <span />
                  <span />
                </div>
              </div>
            ) : status === "ok" && channels.length > 0 ? (
              <>
                <ChannelList channels={channels} activeId={active?.id ?? null} onPick={setActiveId} />
                {active && (
                  <section className="publish-section" data-testid="publish-networks">
                    <h3 className="section-heading">
                      {t("publish.networks.title")} <span className="muted">{t("publish.networks.selected", { count: enabledNetworks(active).length })}</span>
                    </h3>
                    {active.connectedAccounts.length === 0 ? (
                      <p className="muted">{t("publish.networks.none")}</p>
                    ) : (
                      <div className="publish-cards">
                        {active.connectedAccounts.map((account) => {
                          const on = active.networks[account.platform]?.enabled === true;
                          return (
                            <label key={account.id} className={`publish-card publish-network-card${on ? " publish-card-on" : ""}`} data-network={account.platform}>
                              <NetworkDot network={account.platform} />
                              <span className="publish-card-name">{NETWORKS_BY_ID[account.platform].label}</span>
                              <span className="muted publish-card-handle">{account.handle}</span>
                              <input type="checkbox" checked={on} onChange={(event) => changeNetwork(active.id, account.platform, { enabled: event.target.checked })} />
                            </label>
                          );
                        })}
                      </div>
                    )}
                  </section>
                )}
              </>
            ) : (
              <WorkspacePanel status={status} keySet={zernio.keySet} onOpenKey={() => setKeyDialogOpen(true)} onReload={() => void load()} />
            ))}
          {step === 3 && (
            <>
              {channels.length > 1 && <ChannelList channels={channels} activeId={active?.id ?? null} onPick={setActiveId} />}
              {active && enabledNetworks(active).length > 0 ? (
                <NetworkConfigSection channel={active} onChange={(network, change) => changeNetwork(active.id, network, change)} />
              ) : (
                <section className="publish-panel publish-panel-dashed">
                  <h3 className="section-heading">{t("publish.config.title")}</h3>
                  <p className="muted">{t("publish.config.emptyChannel")}</p>
                </section>
              )}
            </>
          )}
          {phase && <FlowOverlay phase={phase} onCancel={() => (phase.kind === "error" ? setPhase(null) : (cancelSend(), setPhase(null)))} />}
        </div>
        <div className="modal-actions publish-footer">
          <ZernioStatusLabel status={status} keySet={zernio.keySet} onOpen={() => !busy && setKeyDialogOpen(true)} />
          <span className="publish-separator" aria-hidden />
          <span className="publish-summary" data-testid="publish-summary">
            {t("publish.summary", { channels: channels.length, networks: totalEnabled })}
            {payloadCount > 1 && ` · ${t("publish.summaryDispatches", { count: payloadCount })}`}
          </span>
          {firstIssue && (
            <button type="button" className="button button-danger" disabled={busy} onClick={goToFirstIssue}>
              {t("publish.errors.fixFields")}
            </button>
          )}
          <span className="clip-list-space" />
          {step === 2 && totalEnabled === 0 && status === "ok" && channels.length > 0 && <span className="form-hint">{t("publish.errors.noNetworks")}</span>}
          {step === 3 && issues.size > 0 && <span className="form-hint publish-danger">{t("publish.errors.validation")}</span>}
          <button type="button" className="button" disabled={busy} onClick={() => (step === 1 ? close() : setStep((step - 1) as Step))}>
            {step === 1 ? t("publish.actions.cancel") : t("publish.actions.back")}
          </button>
          {step < 3 ? (
            <button
              type="button"
              className="button button-primary"
              disabled={busy || (step === 2 && totalEnabled === 0)}
              title={step === 2 && totalEnabled === 0 ? t("publish.errors.noNetworks") : undefined}
              onClick={() => setStep((step + 1) as Step)}
            >
              {t("publish.actions.next")}
            </button>
          ) : (
            <button
              type="button"
              className="button button-primary"
              data-testid="publish-send"
              disabled={busy || issues.size > 0}
              title={issues.size > 0 ? t("publish.errors.validation") : undefined}
              onClick={() => void publish()}
            >
              {anyScheduled ? t("publish.actions.schedule") : t("publish.actions.publish")}
            </button>
          )}
        </div>
      </Modal>
      <ZernioKeyDialog
        open={open && keyDialogOpen}
        onOpenChange={setKeyDialogOpen}
        typedKey={typedKey}
        onTypedKeyChange={setTypedKey}
        onConfirmKey={(key) => {
          void zernio.setKey(key).then(
            () => void load(),
            (reason: unknown) => {
              console.error("set_zernio_key failed", reason);
              setStatus("error");
            },
          );
        }}
        keySet={zernio.keySet}
        status={status}
        channelCount={channels.length}
        onRefresh={() => void load()}
        onRemove={() => {
          loadCounter.current += 1;
          setTypedKey("");
          void zernio.clearKey().catch((reason: unknown) => console.error("clear_zernio_key failed", reason));
        }}
      />
    </>
  );
}

function ChannelList({ channels, activeId, onPick }: { channels: PublishChannel[]; activeId: string | null; onPick(id: string): void }) {
  const { t } = useTranslation();
  return (
    <section className="publish-section" data-testid="publish-channels">
      <h3 className="section-heading">
        {t("publish.channels.title")} <span className="muted">{t("publish.channels.count", { count: channels.length })}</span>
      </h3>
      <div className="publish-cards">
        {channels.map((channel) => {
          const enabled = enabledNetworks(channel);
          return (
            <button
              key={channel.id}
              type="button"
              className={`publish-card publish-channel-card${channel.id === activeId ? " publish-card-on" : ""}`}
              aria-pressed={channel.id === activeId}
              onClick={() => onPick(channel.id)}
            >
              <span className="publish-card-name">{channel.name}</span>
              {channel.connectedAccounts.length > 0 && (
                <span className="muted">{t("publish.channels.selected", { enabled: channel.connectedAccounts.filter((a) => enabled.includes(a.platform)).length, total: channel.connectedAccounts.length })}</span>
              )}
              <span className="publish-card-dots">
                {channel.connectedAccounts.map((account) => (
                  <span key={account.id} className={enabled.includes(account.platform) ? undefined : "publish-dim"}>
                    <NetworkDot network={account.platform} />
                  </span>
                ))}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}

function WorkspacePanel({ status, keySet, onOpenKey, onReload }: { status: KeyCheckStatus; keySet: boolean; onOpenKey(): void; onReload(): void }) {
  const { t } = useTranslation();
  const text =
    status === "loading"
      ? t("publish.workspace.loading")
      : status === "unauthorized"
        ? t("publish.workspace.unauthorized")
        : status === "error"
          ? t("publish.workspace.error")
          : status === "ok"
            ? t("publish.workspace.empty")
            : keySet
              ? t("publish.workspace.savedIdle")
              : t("publish.workspace.idle");
  const danger = status === "unauthorized" || status === "error";
  const openKey = status === "unauthorized" || (status === "idle" && !keySet);
  const reload = status === "error" || status === "ok";
  return (
    <section className={`publish-panel publish-panel-dashed${danger ? " publish-danger" : ""}`} data-testid="publish-workspace" data-status={status}>
      <p>
        {status === "loading" && <Loader2 size={14} className="spin" />}
        {text}
      </p>
      {openKey && (
        <button type="button" className="button" onClick={onOpenKey}>
          {t("publish.workspace.openKey")}
        </button>
      )}
      {reload && (
        <button type="button" className="button" onClick={onReload}>
          <RefreshCw size={14} />
          {t("publish.workspace.reload")}
        </button>
      )}
    </section>
  );
}

function FlowOverlay({ phase, onCancel }: { phase: Exclude<Phase, null>; onCancel(): void }) {
  const { t } = useTranslation();
  return (
    <div className="publish-overlay" data-testid="publish-overlay" data-phase={phase.kind} role="alertdialog" aria-live="polite">
      {phase.kind === "error" ? (
        <>
          <AlertCircle size={32} className="publish-danger" />
          <h3>{t("publish.flow.errorTitle")}</h3>
          <p className="publish-overlay-message" data-testid="publish-error-message">
            {phase.message}
          </p>
          <button type="button" className="button button-primary" onClick={onCancel}>
            {t("publish.flow.dismissError")}
          </button>
        </>
      ) : (
        <>
          <Loader2 size={32} className="spin" />
          <h3>{phase.kind === "uploading" ? t("publish.flow.uploadingTitle") : t("publish.flow.publishingTitle", { done: phase.done, total: phase.total })}</h3>
          <p>{phase.kind === "uploading" ? t("publish.flow.uploadingBody") : t("publish.flow.publishingBody")}</p>
          <button type="button" className="button" onClick={onCancel}>
            {t("publish.flow.cancel")}
          </button>
        </>
      )}
    </div>
  );
}
