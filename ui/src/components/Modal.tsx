import * as Dialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";

export interface ModalProps {
  open: boolean;
  onOpenChange?: (open: boolean) => void;
  /** False for blocking dialogs: Escape and clicks outside do nothing. */
  dismissible?: boolean;
  title: ReactNode;
  description?: ReactNode;
  /** Drawn above the title (a brand band, an icon). */
  header?: ReactNode;
  children?: ReactNode;
  className?: string;
  testId?: string;
  /** Sees Escape first; preventing its default keeps the dialog open (an inline edit taking Escape). */
  onEscapeKeyDown?: (event: KeyboardEvent) => void;
  /** Extra data attributes of the dialog element (for example "data-grid-surface"). */
  data?: Record<`data-${string}`, string>;
  /** Where focus goes on opening (default: the first control). */
  onOpenAutoFocus?: (event: Event) => void;
}

const keepOpen = (event: Event) => event.preventDefault();

/** The one dialog frame of the interface (focus trap, labelled title, overlay). */
export function Modal({
  open,
  onOpenChange,
  dismissible = true,
  title,
  description,
  header,
  children,
  className,
  testId,
  data,
  onOpenAutoFocus,
  onEscapeKeyDown,
}: ModalProps) {
  const blocking = dismissible
    ? onEscapeKeyDown
      ? { onEscapeKeyDown }
      : {}
    : { onEscapeKeyDown: keepOpen, onPointerDownOutside: keepOpen, onInteractOutside: keepOpen };
  return (
    <Dialog.Root open={open} {...(onOpenChange ? { onOpenChange } : {})}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content
          className={["modal", className].filter(Boolean).join(" ")}
          data-testid={testId}
          {...data}
          {...blocking}
          {...(onOpenAutoFocus ? { onOpenAutoFocus } : {})}
          {...(description === undefined ? { "aria-describedby": undefined } : {})}
        >
          {header}
          <div className="modal-body">
            <Dialog.Title className="modal-title">{title}</Dialog.Title>
            {description !== undefined && <Dialog.Description className="modal-description">{description}</Dialog.Description>}
            {children}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
