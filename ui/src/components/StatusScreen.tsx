import type { ReactNode } from "react";
import { Logo } from "./Logo";

/** A centred page with the logo, an eyebrow line, a large title, a description and a row of buttons. */
export function StatusScreen({
  eyebrow,
  title,
  description,
  children,
}: {
  eyebrow: string;
  title: string;
  description: string;
  children?: ReactNode;
}) {
  return (
    <main className="status-screen">
      <Logo size={36} />
      <p className="status-eyebrow">{eyebrow}</p>
      <h1 className="status-title">{title}</h1>
      <p className="status-description">{description}</p>
      <div className="status-actions">{children}</div>
    </main>
  );
}
