// Built on its own and run before a page's scripts in page tests: installs the
// stand-in core from the scenario the test put on `window.__qvScenario`, and
// leaves the controller on `window.__standIn` for the test to drive.
import { installStandInCore, type Scenario, type StandIn } from "./standInCore";

declare global {
  interface Window {
    __qvScenario?: Scenario;
    __standIn?: StandIn;
  }
}

window.__standIn = installStandInCore(window.__qvScenario ?? {});
