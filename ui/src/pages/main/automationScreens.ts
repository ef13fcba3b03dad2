// The automation buttons take the automation slot of the recording screens.
import { AutomationButton } from "../../components/automations/AutomationButton";
import { AutomationEngineWork } from "../../components/automations/AutomationEngine";
import { registerAutomationPicker } from "../../components/recording/automationSlot";
import { createElement } from "react";
import { homeScreens, registerHomeScreens } from "./home/screens";

registerAutomationPicker(({ context, value, onChange }) => createElement(AutomationButton, { context, selectedId: value, onChange }));

// Runs of end automations are carried out beside the library grid of the main window.
registerHomeScreens({ backgroundWork: [...homeScreens().backgroundWork, AutomationEngineWork] });
