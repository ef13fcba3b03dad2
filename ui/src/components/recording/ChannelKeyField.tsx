// A field that turns a pasted channel link into a channel key on "Adicionar" or Enter.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { detectPlatform } from "../../domains/content/links";
import { channelKeyFromUrl } from "../../domains/recording/channelKeys";

export interface ChannelKeyFieldProps {
  placeholder: string;
  /** Translation keys of the two refusals. */
  invalidKey: string;
  youtubeKey: string;
  onKey(key: string): void;
  testId?: string;
}

export function ChannelKeyField({ placeholder, invalidKey, youtubeKey, onKey, testId }: ChannelKeyFieldProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const add = () => {
    const key = channelKeyFromUrl(text);
    if (!key) {
      setError(t(detectPlatform(text) === "YouTube" ? youtubeKey : invalidKey));
      return;
    }
    setError(null);
    setText("");
    onKey(key);
  };
  return (
    <div data-testid={testId}>
      <div className="link-field">
        <input
          className="text-field"
          autoComplete="off"
          placeholder={placeholder}
          value={text}
          onChange={(event) => setText(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="button" onClick={add}>
          {t("commands.add")}
        </button>
      </div>
      {error && <p className="error-text" role="alert">{error}</p>}
    </div>
  );
}
