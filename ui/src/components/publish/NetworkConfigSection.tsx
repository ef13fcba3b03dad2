// The tabbed per-network form of one channel, and the same form for an
// automation's publish card.
import { AlertCircle, CalendarClock, Zap } from "lucide-react";
import { useEffect, useId, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import {
  cardNetworksMap,
  chosenNetworks,
  effectiveCharCount,
  NETWORKS_BY_ID,
  validateNetwork,
  type CardNetworkSettings,
  type NetworkConfig,
  type NetworkField,
  type NetworkId,
  type NetworksMap,
  type ValidationIssue,
} from "../../domains/publish/networks";
import { enabledNetworks, type PublishChannel } from "../../domains/publish/posts";

export type NetworkChange = (network: NetworkId, change: Partial<NetworkConfig>) => void;

export function NetworkDot({ network }: { network: NetworkId }) {
  return <span className="network-dot" style={{ background: NETWORKS_BY_ID[network].color }} aria-hidden />;
}

function FieldRow({ label, counter, over, issue, children, htmlFor }: {
  label: string;
  counter?: string;
  over?: boolean;
  issue?: ValidationIssue | undefined;
  children: ReactNode;
  htmlFor?: string;
}) {
  const { t } = useTranslation();
  return (
    <div className={`publish-field${issue ? " publish-field-invalid" : ""}`}>
      <label className="publish-field-label" htmlFor={htmlFor}>
        <span>{label}</span>
        {counter !== undefined && <span className={`form-count${over ? " publish-over" : ""}`}>{counter}</span>}
      </label>
      {children}
      {issue && (
        <p className="publish-issue" role="alert">
          {t(issue.messageKey, issue.params)}
        </p>
      )}
    </div>
  );
}

function NetworkForm({ network, config, onChange, hideSchedule }: {
  network: NetworkId;
  config: NetworkConfig;
  onChange(change: Partial<NetworkConfig>): void;
  hideSchedule: boolean;
}) {
  const { t } = useTranslation();
  const id = useId();
  const spec = NETWORKS_BY_ID[network];
  const issues = validateNetwork(network, config);
  const issueOf = (field: string) => issues.find((issue) => issue.field === field);
  const textCount = effectiveCharCount(network, config.text);
  const left: ReactNode[] = [];
  const right: ReactNode[] = [];
  const textBox = (key: "hashtags" | "mentions" | "link" | "location", labelKey: string, placeholderKey: string) => (
    <FieldRow key={key} label={t(labelKey)} htmlFor={`${id}-${key}`}>
      <input id={`${id}-${key}`} value={config[key]} placeholder={t(placeholderKey)} onChange={(event) => onChange({ [key]: event.target.value })} />
    </FieldRow>
  );
  const choice = (key: string, label: string, value: string, options: { value: string; labelKey: string }[], emptyFirst: boolean, set: (value: string) => void, issue?: ValidationIssue) => (
    <FieldRow key={key} label={label} issue={issue} htmlFor={`${id}-${key}`}>
      <select id={`${id}-${key}`} value={value} onChange={(event) => set(event.target.value)}>
        {emptyFirst && <option value="">{t("publish.fields.none")}</option>}
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {t(option.labelKey)}
          </option>
        ))}
      </select>
    </FieldRow>
  );
  const field = (entry: NetworkField, index: number) => {
    switch (entry.kind) {
      case "title": {
        const over = entry.max !== undefined && config.title.length > entry.max;
        left.unshift(
          <FieldRow
            key="title"
            label={t("publish.fields.title")}
            htmlFor={`${id}-title`}
            issue={issueOf("title")}
            over={over}
            {...(entry.max !== undefined ? { counter: `${config.title.length}/${entry.max}` } : {})}
          >
            <input id={`${id}-title`} value={config.title} placeholder={t(entry.placeholderKey)} onChange={(event) => onChange({ title: event.target.value })} />
          </FieldRow>,
        );
        return;
      }
      case "hashtags":
        left.push(textBox("hashtags", "publish.fields.hashtags", "publish.fields.hashtagsPlaceholder"));
        return;
      case "mentions":
        left.push(textBox("mentions", "publish.fields.mentions", "publish.fields.mentionsPlaceholder"));
        return;
      case "link":
        left.push(textBox("link", "publish.fields.link", entry.placeholderKey));
        return;
      case "location":
        left.push(textBox("location", "publish.fields.location", "publish.fields.locationPlaceholder"));
        return;
      case "extra": {
        const value = config.extras[entry.key] ?? "";
        const over = entry.max !== undefined && value.length > entry.max;
        left.push(
          <FieldRow
            key={`extra-${entry.key}`}
            label={t(entry.labelKey)}
            htmlFor={`${id}-${entry.key}`}
            issue={issueOf(`extras.${entry.key}`)}
            over={over}
            {...(entry.max !== undefined ? { counter: `${value.length}/${entry.max}` } : {})}
          >
            <input
              id={`${id}-${entry.key}`}
              value={value}
              placeholder={entry.placeholderKey ? t(entry.placeholderKey) : undefined}
              onChange={(event) => onChange({ extras: { ...config.extras, [entry.key]: event.target.value } })}
            />
          </FieldRow>,
        );
        return;
      }
      case "visibility":
        right.push(choice(`visibility-${index}`, t("publish.fields.visibility"), config.visibility, entry.options, true, (visibility) => onChange({ visibility })));
        return;
      case "postType":
        right.push(
          choice(
            `postType-${index}`,
            t(entry.labelKey ?? "publish.fields.postType"),
            config.postType,
            entry.options,
            !entry.options.some((option) => option.value === ""),
            (postType) => onChange({ postType }),
          ),
        );
        return;
      case "enumExtra":
        right.push(
          choice(
            `enum-${entry.key}`,
            t(entry.labelKey),
            config.extras[entry.key] ?? "",
            entry.options,
            !entry.required && !entry.options.some((option) => option.value === ""),
            (value) => onChange({ extras: { ...config.extras, [entry.key]: value } }),
            issueOf(`extras.${entry.key}`),
          ),
        );
        return;
      case "toggle": {
        const stored = config.toggles[entry.key];
        const on = stored === undefined ? entry.defaultOn === true : stored;
        const issue = issueOf(`toggles.${entry.key}`);
        right.push(
          <div key={`toggle-${entry.key}`} className={`publish-field${issue ? " publish-field-invalid" : ""}`}>
            <label className="publish-toggle">
              <input
                type="checkbox"
                role="switch"
                checked={on}
                onChange={(event) => onChange({ toggles: { ...config.toggles, [entry.key]: event.target.checked } })}
              />
              <span>{t(entry.labelKey)}</span>
            </label>
            {issue && (
              <p className="publish-issue" role="alert">
                {t(issue.messageKey, issue.params)}
              </p>
            )}
          </div>,
        );
        return;
      }
    }
  };
  spec.fields.forEach(field);
  const textIssue = issueOf("text");
  const over = spec.textLimit !== undefined && textCount > spec.textLimit;
  const textRow = (
    <FieldRow
      key="text"
      label={t(spec.textLabelKey)}
      htmlFor={`${id}-text`}
      issue={textIssue}
      over={over}
      {...(spec.textLimit !== undefined ? { counter: `${network === "x" ? `${t("publish.fields.xCountHint")} ` : ""}${textCount}/${spec.textLimit}` } : {})}
    >
      <textarea id={`${id}-text`} rows={4} value={config.text} placeholder={t(spec.textPlaceholderKey)} onChange={(event) => onChange({ text: event.target.value })} />
    </FieldRow>
  );
  // The title (when any) leads, then the post text, then the rest in table order.
  const hasTitle = spec.fields.some((entry) => entry.kind === "title");
  left.splice(hasTitle ? 1 : 0, 0, textRow);
  if (!hideSchedule) {
    right.push(
      <div key="schedule" className="publish-field" data-testid="schedule-picker">
        <span className="publish-field-label">{t("publish.schedule.title")}</span>
        <div className="segmented" role="radiogroup" aria-label={t("publish.schedule.title")}>
          {(["now", "scheduled"] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={config.schedule === value}
              className={`segment${config.schedule === value ? " active" : ""}`}
              onClick={() => onChange({ schedule: value })}
            >
              {value === "now" ? <Zap size={14} /> : <CalendarClock size={14} />}
              {t(value === "now" ? "publish.schedule.now" : "publish.schedule.scheduled")}
            </button>
          ))}
        </div>
        {config.schedule === "scheduled" && (
          <>
            <span className="form-hint">{t("publish.schedule.scheduledHint")}</span>
            <input
              type="datetime-local"
              aria-label={t("publish.schedule.at")}
              value={config.scheduledAt}
              onChange={(event) => event.target.value && onChange({ scheduledAt: event.target.value })}
            />
          </>
        )}
      </div>,
    );
  }
  return (
    <div className={`publish-form${right.length > 0 ? " publish-form-two" : ""}`} data-testid={`network-form-${network}`}>
      <div className="publish-form-column">{left}</div>
      {right.length > 0 && <div className="publish-form-column">{right}</div>}
    </div>
  );
}

export interface NetworkConfigSectionProps {
  channel: PublishChannel;
  onChange: NetworkChange;
  hideSchedule?: boolean;
}

/** One tab per enabled network of the channel, each with its own form. */
export function NetworkConfigSection({ channel, onChange, hideSchedule = false }: NetworkConfigSectionProps) {
  const { t } = useTranslation();
  const enabled = enabledNetworks(channel);
  const [selected, setSelected] = useState<NetworkId | null>(enabled[0] ?? null);
  const current = selected !== null && enabled.includes(selected) ? selected : (enabled[0] ?? null);
  useEffect(() => {
    if (current !== selected) setSelected(current);
  }, [current, selected]);
  if (current === null) {
    return (
      <section className="publish-panel publish-panel-dashed">
        <h3 className="section-heading">{t("publish.config.title")}</h3>
        <p className="muted">{t("publish.config.empty")}</p>
      </section>
    );
  }
  return (
    <section className="publish-config" data-testid="network-config">
      <h3 className="section-heading">{t("publish.config.title")}</h3>
      <div className="publish-tabs" role="tablist">
        {enabled.map((network) => {
          const config = channel.networks[network];
          const invalid = validateNetwork(network, config).length > 0;
          return (
            <button
              key={network}
              type="button"
              role="tab"
              aria-selected={network === current}
              className={`publish-tab${network === current ? " publish-tab-active" : ""}${invalid ? " publish-tab-invalid" : ""}`}
              data-network={network}
              onClick={() => setSelected(network)}
            >
              <NetworkDot network={network} />
              {NETWORKS_BY_ID[network].label}
              {invalid && <AlertCircle size={14} className="publish-danger" aria-label={t("publish.errors.fixFields")} />}
              {!hideSchedule && (config.schedule === "now" ? <Zap size={14} aria-hidden /> : <CalendarClock size={14} aria-hidden />)}
            </button>
          );
        })}
      </div>
      <div role="tabpanel">
        <NetworkForm
          key={current}
          network={current}
          config={channel.networks[current]}
          onChange={(change) => onChange(current, change)}
          hideSchedule={hideSchedule}
        />
      </div>
    </section>
  );
}

export interface PublishConfigDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The card's networks as one text of labels. */
  networks: string;
  /** The card's stored settings per network. */
  value: CardNetworkSettings | null | undefined;
  onChange(next: Record<string, NetworkConfig>): void;
}

/** The per-network settings of an automation's publish card. */
export function PublishConfigDialog({ open, onOpenChange, networks, value, onChange }: PublishConfigDialogProps) {
  const { t } = useTranslation();
  const chosen = useMemo(() => chosenNetworks(networks), [networks]);
  const merged: NetworksMap = cardNetworksMap(networks, value);
  const channel: PublishChannel = {
    id: "automation",
    name: "",
    connectedAccounts: chosen.map((id) => ({ id, platform: id, handle: "" })),
    networks: merged,
  };
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("publish.cardConfig.title")} description={t("publish.cardConfig.hint")} className="publish-config-dialog" testId="publish-config-dialog">
      {chosen.length === 0 ? (
        <p className="muted">{t("publish.cardConfig.noNetworks")}</p>
      ) : (
        <NetworkConfigSection
          channel={channel}
          hideSchedule
          onChange={(network, change) => {
            const next: Record<string, NetworkConfig> = {};
            for (const [key, entry] of Object.entries(value ?? {})) if (entry) next[key] = entry as NetworkConfig;
            next[network] = { ...merged[network], ...change };
            onChange(next);
          }}
        />
      )}
      <div className="modal-actions">
        <button type="button" className="button button-primary" onClick={() => onOpenChange(false)}>
          {t("publish.cardConfig.done")}
        </button>
      </div>
    </Modal>
  );
}
