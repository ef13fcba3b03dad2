// The caption render worker runs beside the library grid.
import { CaptionRenderWork } from "../../components/captions/CaptionRenderWork";
import { homeScreens, registerHomeScreens } from "./home/screens";

registerHomeScreens({ backgroundWork: [...homeScreens().backgroundWork, CaptionRenderWork] });
