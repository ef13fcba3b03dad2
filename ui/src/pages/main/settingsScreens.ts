// The settings dialog takes its slot on the home page.
import { SettingsDialog } from "../../components/settings/SettingsDialog";
import { registerHomeScreens } from "./home/screens";

registerHomeScreens({ SettingsDialog });
