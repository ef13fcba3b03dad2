// The settings of a chat box's look: the messages (sync, filters, text,
// message background, shadow, entrance) or the box (background, blur,
// corners, padding, transition). The editor's box settings and the chat card
// of an automation both show them.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ChatBoxDraft } from "../../domains/chatBoxes/model";
import type { RegionTransition } from "../../domains/editor/transition";
import { useFonts } from "../../domains/fonts/hooks";
import { builtInFontNames } from "../../domains/raster/font";
import { TransitionPanel } from "./RegionEffectTabs";

export type ChatControlsTab = "messages" | "box";

export interface ChatBoxControlsProps {
  box: ChatBoxDraft;
  tab: ChatControlsTab;
  onChange(partial: Partial<ChatBoxDraft>): void;
}

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

function Slider({ label, value, min, max, step, percent, onChange, testId }: { label: string; value: number; min: number; max: number; step: number; percent?: boolean; onChange(v: number): void; testId?: string }) {
  const shown = percent ? `${Math.round(value * 100)}%` : String(Math.round(value * 100) / 100);
  return (
    <label className="editor-slider small">
      <span>
        {label} <span className="muted">{shown}</span>
      </span>
      <input type="range" min={min} max={max} step={step} value={value} data-testid={testId} onChange={(event) => onChange(clamp(Number(event.currentTarget.value), min, max))} />
    </label>
  );
}

function Toggle({ label, value, onChange, testId }: { label: string; value: boolean; onChange(v: boolean): void; testId?: string }) {
  return (
    <label className="small">
      <input type="checkbox" checked={value} data-testid={testId} onChange={(event) => onChange(event.currentTarget.checked)} /> {label}
    </label>
  );
}

function Color({ label, value, onChange }: { label: string; value: string; onChange(v: string): void }) {
  return (
    <label className="small">
      <input type="color" value={/^#[0-9a-f]{6}$/i.test(value) ? value : "#000000"} onChange={(event) => onChange(event.currentTarget.value)} /> {label}
    </label>
  );
}

function Choice<T extends string>({ label, value, options, onChange, testId }: { label: string; value: T; options: [T, string][]; onChange(v: T): void; testId?: string }) {
  return (
    <label className="small">
      {label}{" "}
      <select className="select" value={value} data-testid={testId} onChange={(event) => onChange(event.currentTarget.value as T)}>
        {options.map(([key, text]) => (
          <option key={key} value={key}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="chat-controls-group">
      <h4>{title}</h4>
      {children}
    </div>
  );
}

/** The fonts a box can name: the interface font (empty), the built-in fonts and the user's own. */
function useFontChoices(defaultLabel: string): [string, string][] {
  const { fonts } = useFonts();
  const [builtIn, setBuiltIn] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void builtInFontNames().then((names) => live && setBuiltIn(names));
    return () => {
      live = false;
    };
  }, []);
  return [["", defaultLabel], ...builtIn.map((name): [string, string] => [name, name]), ...fonts.map((font): [string, string] => [font.syntheticFamily, font.name])];
}

export function ChatBoxControls({ box, tab, onChange }: ChatBoxControlsProps) {
  const { t } = useTranslation();
  const k = (key: string) => t(`editor.chat.${key}`);
  const fonts = useFontChoices(k("defaultFont"));
  const withCurrent = (value: string) => (fonts.some(([key]) => key === value) ? fonts : [...fonts, [value, value] as [string, string]]);
  if (tab === "box") {
    return (
      <div className="chat-settings-controls" data-testid="chat-controls-box">
        <Group title={k("boxBackground")}>
          <Color label={k("color_")} value={box.bgColor} onChange={(bgColor) => onChange({ bgColor })} />
          <Slider label={k("opacity")} value={box.bgOpacity} min={0} max={1} step={0.01} percent onChange={(bgOpacity) => onChange({ bgOpacity })} testId="chat-bg-opacity" />
          <Slider label={k("blur")} value={box.boxBlur} min={0} max={1} step={0.01} percent onChange={(boxBlur) => onChange({ boxBlur })} testId="chat-box-blur" />
          <Slider label={k("radius")} value={box.boxRadius} min={0} max={80} step={1} onChange={(boxRadius) => onChange({ boxRadius })} />
          <Slider label={k("padding")} value={box.padding} min={0} max={80} step={1} onChange={(padding) => onChange({ padding })} />
        </Group>
        <Group title={k("transition")}>
          <div style={{ gridColumn: "1 / -1" }}>
            <TransitionPanel
              transition={box.transition as RegionTransition | undefined}
              length={box.endSeconds - box.startSeconds}
              hint="transitionHintAsset"
              onChange={(transition) => onChange({ transition: transition as ChatBoxDraft["transition"] })}
            />
          </div>
        </Group>
      </div>
    );
  }
  return (
    <div className="chat-settings-controls" data-testid="chat-controls-messages">
      <Group title={k("sync")}>
        <Slider label={k("delay")} value={box.delay} min={-60} max={60} step={0.1} onChange={(delay) => onChange({ delay })} testId="chat-delay" />
      </Group>
      <Group title={k("filters")}>
        <Choice
          label={k("platform")}
          value={box.platform}
          options={[
            ["all", k("platformAll")],
            ["twitch", "Twitch"],
            ["kick", "Kick"],
            ["youtube", "YouTube"],
          ]}
          onChange={(platform) => onChange({ platform })}
          testId="chat-platform"
        />
        <Choice
          label={k("deleted")}
          value={box.deletedMode}
          options={[
            ["hide", k("deletedHide")],
            ["dim", k("deletedDim")],
            ["show", k("deletedShow")],
          ]}
          onChange={(deletedMode) => onChange({ deletedMode })}
        />
        <Toggle label={k("platformIcons")} value={box.showPlatformIcons} onChange={(showPlatformIcons) => onChange({ showPlatformIcons })} />
        {box.showPlatformIcons && (
          <>
            <Color label="Twitch" value={box.twitchColor} onChange={(twitchColor) => onChange({ twitchColor })} />
            <Color label="Kick" value={box.kickColor} onChange={(kickColor) => onChange({ kickColor })} />
            <Color label="YouTube" value={box.youtubeColor} onChange={(youtubeColor) => onChange({ youtubeColor })} />
          </>
        )}
        <Toggle label={k("badges")} value={box.showBadges} onChange={(showBadges) => onChange({ showBadges })} />
        <Toggle label={k("replies")} value={box.showReplies} onChange={(showReplies) => onChange({ showReplies })} />
        <Toggle label={k("events")} value={box.showEvents} onChange={(showEvents) => onChange({ showEvents })} />
      </Group>
      <Group title={k("text")}>
        <Slider label={k("fontSize")} value={box.fontSize} min={12} max={96} step={1} onChange={(fontSize) => onChange({ fontSize })} testId="chat-font-size" />
        <Color label={k("textColor")} value={box.textColor} onChange={(textColor) => onChange({ textColor })} />
        <Choice label={k("nickFont")} value={box.nickFont} options={withCurrent(box.nickFont)} onChange={(nickFont) => onChange({ nickFont })} />
        <Choice label={k("msgFont")} value={box.msgFont} options={withCurrent(box.msgFont)} onChange={(msgFont) => onChange({ msgFont })} />
      </Group>
      <Group title={k("msgBackground")}>
        <Color label={k("color_")} value={box.msgBgColor} onChange={(msgBgColor) => onChange({ msgBgColor })} />
        <Slider label={k("opacity")} value={box.msgBgOpacity} min={0} max={1} step={0.01} percent onChange={(msgBgOpacity) => onChange({ msgBgOpacity })} />
        <Slider label={k("blur")} value={box.msgBlur} min={0} max={1} step={0.01} percent onChange={(msgBlur) => onChange({ msgBlur })} testId="chat-msg-blur" />
        <Slider label={k("radius")} value={box.msgRadius} min={0} max={60} step={1} onChange={(msgRadius) => onChange({ msgRadius })} />
        <Slider label={k("gap")} value={box.msgGap} min={0} max={40} step={1} onChange={(msgGap) => onChange({ msgGap })} />
      </Group>
      <Group title={k("shadow")}>
        <Toggle label={k("shadow")} value={box.shadow} onChange={(shadow) => onChange({ shadow })} />
        {box.shadow && (
          <>
            <Color label={k("color_")} value={box.shadowColor} onChange={(shadowColor) => onChange({ shadowColor })} />
            <Slider label={k("shadowBlur")} value={box.shadowBlur} min={0} max={40} step={1} onChange={(shadowBlur) => onChange({ shadowBlur })} />
            <Slider label={k("shadowY")} value={box.shadowOffsetY} min={-20} max={20} step={1} onChange={(shadowOffsetY) => onChange({ shadowOffsetY })} />
            <Slider label={k("opacity")} value={box.shadowOpacity} min={0} max={1} step={0.01} percent onChange={(shadowOpacity) => onChange({ shadowOpacity })} />
          </>
        )}
      </Group>
      <Group title={k("entry")}>
        <Choice
          label={k("entry")}
          value={box.entry}
          options={[
            ["instant", k("entryInstant")],
            ["fade", k("entryFade")],
            ["slide-left", k("entrySlideLeft")],
            ["slide-up", k("entrySlideUp")],
          ]}
          onChange={(entry) => onChange({ entry })}
        />
        {box.entry !== "instant" && <Slider label={k("entrySpeed")} value={box.entryMs} min={60} max={800} step={10} onChange={(entryMs) => onChange({ entryMs })} />}
      </Group>
    </div>
  );
}

/** Both tabs of a box's settings, with the switch between them. */
export function ChatBoxSettings({ box, onChange }: Omit<ChatBoxControlsProps, "tab">) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<ChatControlsTab>("messages");
  return (
    <>
      <div className="segmented">
        {(["messages", "box"] as const).map((key) => (
          <button key={key} type="button" className={tab === key ? "segment active" : "segment"} onClick={() => setTab(key)} data-testid={`chat-tab-${key}`}>
            {t(key === "messages" ? "editor.chat.tabMessages" : "editor.chat.tabBox")}
          </button>
        ))}
      </div>
      <ChatBoxControls box={box} tab={tab} onChange={onChange} />
    </>
  );
}
