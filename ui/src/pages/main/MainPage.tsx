import { PageHeading } from "../../components/PageHeading";
import { useAppVersion } from "../../domains/app/hooks";
import { useBackendStatus } from "../../domains/backend/hooks";
import { connectionLabel } from "../../domains/backend/model";
import { texts } from "../../texts";

export function MainPage() {
  const version = useAppVersion();
  const backend = useBackendStatus();
  return (
    <PageHeading title={texts.app.name}>
      <dl className="facts">
        <dt>{texts.main.version}</dt>
        <dd data-testid="app-version">{version ?? texts.app.pending}</dd>
        <dt>{texts.main.backend}</dt>
        <dd data-testid="backend-status" data-connected={String(backend.connected)}>
          {connectionLabel(backend)}
        </dd>
      </dl>
    </PageHeading>
  );
}
