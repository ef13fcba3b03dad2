// The edit flow takes the editor slot of the home page.
import { EditorFlowDialog } from "../../components/editor/EditorFlowDialog";
import "../../styles/captions.css";
import "../../styles/editor.css";
import "../../styles/editorSound.css";
import { registerHomeScreens } from "./home/screens";

registerHomeScreens({ EditorDialog: EditorFlowDialog });
