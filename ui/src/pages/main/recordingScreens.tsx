// The recording screens of the main window: the Gravar and Explorar tabs, the
// live monitor and the chat command executor.
import { registerContentTabs } from "../../components/content/ContentModal";
import { ChatCommandExecutor } from "../../components/recording/ChatCommandExecutor";
import { ExploreTab } from "../../components/recording/ExploreTab";
import { MonitoringDialog } from "../../components/recording/MonitoringDialog";
import { RecordTab } from "../../components/recording/RecordTab";
import { homeScreens, registerHomeScreens } from "./home/screens";
import "../../styles/recording.css";

registerContentTabs({ RecordTab, ExploreTab });

registerHomeScreens({
  MonitoringDialog,
  backgroundWork: [...homeScreens().backgroundWork, ChatCommandExecutor],
});
