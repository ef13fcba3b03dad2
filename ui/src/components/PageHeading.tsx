import type { ReactNode } from "react";

export function PageHeading({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <main className="page">
      <h1 className="page-title">{title}</h1>
      {children}
    </main>
  );
}
