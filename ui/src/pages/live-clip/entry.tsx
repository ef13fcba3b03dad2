import { PageHeading } from "../../components/PageHeading";
import { texts } from "../../texts";
import { mountPage } from "../mount";

mountPage(() => <PageHeading title={texts.liveClip.title} />);
