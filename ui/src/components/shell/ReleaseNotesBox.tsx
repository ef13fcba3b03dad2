import { Fragment, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { parseReleaseNotes, type Inline } from "../../domains/updater/markdown";

function InlineText({ parts }: { parts: Inline[] }) {
  return (
    <>
      {parts.map((part, index) =>
        part.bold ? <strong key={index}>{part.text}</strong> : <Fragment key={index}>{part.text}</Fragment>,
      )}
    </>
  );
}

const HEADINGS = ["h3", "h4", "h5", "h6", "h6", "h6"] as const;

/** "O que mudou": the release notes, always drawn as text, folded to a fixed height. */
export function ReleaseNotesBox({ text }: { text: string }) {
  const { t } = useTranslation();
  const blocks = useMemo(() => parseReleaseNotes(text), [text]);
  const box = useRef<HTMLDivElement>(null);
  const [overflows, setOverflows] = useState(false);
  const [expanded, setExpanded] = useState(false);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element || expanded) return;
    const measure = () => setOverflows(element.scrollHeight > element.clientHeight + 4);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [blocks, expanded]);

  return (
    <section className="release-notes" data-testid="release-notes">
      <h2 className="section-heading">{t("updateGate.notes.title")}</h2>
      <div
        ref={box}
        className={expanded ? "release-notes-body expanded" : "release-notes-body"}
        data-faded={String(!expanded && overflows)}
      >
        {blocks.map((block, index) => {
          switch (block.kind) {
            case "rule":
              return <hr key={index} />;
            case "heading": {
              const Tag = HEADINGS[block.level - 1] ?? "h6";
              return (
                <Tag key={index}>
                  <InlineText parts={block.content} />
                </Tag>
              );
            }
            case "list":
              return (
                <ul key={index}>
                  {block.items.map((item, itemIndex) => (
                    <li key={itemIndex}>
                      <InlineText parts={item} />
                    </li>
                  ))}
                </ul>
              );
            default:
              return (
                <p key={index}>
                  <InlineText parts={block.content} />
                </p>
              );
          }
        })}
      </div>
      {(overflows || expanded) && (
        <button type="button" className="link-button" onClick={() => setExpanded(!expanded)}>
          {expanded ? t("updateGate.notes.less") : t("updateGate.notes.more")}
        </button>
      )}
    </section>
  );
}
